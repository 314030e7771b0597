// SPDX-License-Identifier: MIT
#include "print/printservice.h"

#include "markdown/markdownparser.h"
#include "print/markdownpdfbuilder.h"
#include "render/materialicon.h"

#include <QFile>
#include <QFontDatabase>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

// The fonts are compiled into this library's resources; a static library's
// resources are registered by hand.
static void initPrintAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace quillory {

namespace {

// The order is the load order.
enum FontSlot { Regular, Bold, Oblique, BoldOblique, Mono, SlotCount };

constexpr std::array<const char *, SlotCount> kFontAssets = {
    ":/assets/fonts/DejaVuSans.ttf",         ":/assets/fonts/DejaVuSans-Bold.ttf",
    ":/assets/fonts/DejaVuSans-Oblique.ttf", ":/assets/fonts/DejaVuSans-BoldOblique.ttf",
    ":/assets/fonts/DejaVuSansMono.ttf",
};

struct FontCache
{
    std::array<QByteArray, SlotCount> bytes;
    std::array<int, SlotCount> ids{-1, -1, -1, -1, -1};
    PrintService::Theme theme;
    bool complete = false;
};

FontCache &cache()
{
    static FontCache fonts;
    return fonts;
}

PrintService::AssetLoader &loader()
{
    static PrintService::AssetLoader current;
    return current;
}

PrintService::Asset readResource(const QString &path)
{
    static const bool registered = [] {
        initPrintAssets();
        return true;
    }();
    Q_UNUSED(registered);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("Cannot load the font %1: %2").arg(path.mid(2), file.errorString())};
    return {file.readAll(), {}};
}

constexpr qreal kSourceMargin = 36;
constexpr qreal kMarkdownMargin = 40;

} // namespace

void PrintService::setAssetLoader(AssetLoader assetLoader)
{
    loader() = std::move(assetLoader);
}

void PrintService::resetFontCache()
{
    FontCache &fonts = cache();
    for (int &id : fonts.ids) {
        if (id >= 0)
            QFontDatabase::removeApplicationFont(id);
        id = -1;
    }
    fonts = FontCache();
}

QString PrintService::ensureFonts()
{
    FontCache &fonts = cache();
    if (fonts.complete)
        return {};
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (!fonts.bytes[slot].isEmpty())
            continue;
        const QString path = QString::fromLatin1(kFontAssets[slot]);
        const Asset asset = loader() ? loader()(path) : readResource(path);
        if (!asset.error.isEmpty())
            return asset.error;
        if (asset.bytes.isEmpty())
            return QStringLiteral("The font %1 is empty.").arg(path.mid(2));
        const int id = QFontDatabase::addApplicationFontFromData(asset.bytes);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty())
            return QStringLiteral("The font %1 is not a usable TrueType font.").arg(path.mid(2));
        fonts.bytes[slot] = asset.bytes;
        fonts.ids[slot] = id;
        if (slot == Regular)
            fonts.theme.sansFamily = families.constFirst();
        else if (slot == Mono)
            fonts.theme.monoFamily = families.constFirst();
    }
    // Registered here, on the application's thread, never by a build.
    fonts.theme.iconFamily = materialIconFamily();
    fonts.complete = true;
    return {};
}

PrintService::Theme PrintService::theme()
{
    return cache().theme;
}

QString PrintService::documentTitle(const std::optional<QString> &file)
{
    if (!file)
        return QStringLiteral("Quillory Document");
    const QString name = file->mid(file->lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? QStringLiteral("Quillory Document") : name;
}

Either<PrintService::Job> PrintService::prepare(const QString &text, const QString &title, bool rendered,
                                                const std::optional<QString> &documentFile)
{
    if (const QString failure = ensureFonts(); !failure.isEmpty())
        return Left{failure};
    return Right{Job{text, title, rendered, documentFile, theme()}};
}

Either<QByteArray> PrintService::buildSourceDocument(const QString &text, const QString &title)
{
    const Either<Job> job = prepare(text, title, false, std::nullopt);
    if (job.isLeft())
        return Left{job.leftValue()};
    return build(job.rightValue());
}

Either<QByteArray> PrintService::buildMarkdownDocument(const QString &text, const QString &title,
                                                       const std::optional<QString> &documentFile)
{
    const Either<Job> job = prepare(text, title, true, documentFile);
    if (job.isLeft())
        return Left{job.leftValue()};
    return build(job.rightValue());
}

namespace {

const QString kAbandoned = QStringLiteral("The printout was abandoned.");

Either<QByteArray> buildSource(const PrintService::Job &job, const PrintService::Progress &progress)
{
    TextStyle style;
    style.families = job.theme.mono();
    style.size = 9.5;
    style.lineSpacing = 2.0;
    QString text = job.text.isEmpty() ? QStringLiteral(" ") : job.text;
    // Line breaks of any convention end a line, as they do in the editor.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The listing goes in pieces of some lines, so that its progress can be told;
    // the line spacing between two pieces is a gap, which a page break absorbs as
    // it does the spacing before a page's first line.
    constexpr int kLinesPerPiece = 200;
    QList<PdfBlockPtr> blocks;
    qsizetype start = 0;
    int lines = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('\n')); at >= 0;
         at = text.indexOf(QLatin1Char('\n'), at + 1)) {
        if (++lines < kLinesPerPiece)
            continue;
        blocks.append(pdf::richText({text.mid(start, at - start), style, {}}, true));
        blocks.append(pdf::gap(style.lineSpacing));
        start = at + 1;
        lines = 0;
    }
    blocks.append(pdf::richText({text.mid(start), style, {}}, true));

    qsizetype next = 0;
    bool abandoned = false;
    const auto nextBlock = [&]() -> PdfBlockPtr {
        if (abandoned || next >= blocks.size())
            return nullptr;
        if (progress && !progress(next, blocks.size())) {
            abandoned = true;
            return nullptr;
        }
        return blocks[next++];
    };
    const PdfDocument document(job.title, QPageSize(QPageSize::Letter),
                               QMarginsF(kSourceMargin, kSourceMargin, kSourceMargin, kSourceMargin),
                               pdf::BlockSource(nextBlock));
    Either<QByteArray> result = document.save();
    if (abandoned || (progress && !progress(blocks.size(), blocks.size())))
        return Left{kAbandoned};
    return result;
}

// The blocks of the Markdown as the parsing thread makes them, for the thread that
// lays them out.
// How many blocks the parse may make ahead of the layout.
constexpr size_t kBlocksAhead = 4096;

struct BlockQueue
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<PdfBlockPtr> blocks;
    qint64 made = 0;
    bool ended = false;
    bool stopped = false; // the layout gave up: the parse stops at its next batch
    bool bounded = true;  // false when the parse runs before the layout, on its thread
};

Either<QByteArray> buildMarkdown(const PrintService::Job &job, const PrintService::Progress &progress)
{
    auto queue = std::make_shared<BlockQueue>();
    // Parsing and turning the tree into blocks (pictures decoded included) overlaps
    // with the layout and painting, which take the most time.
    const auto produce = [queue, utf8 = job.text.toUtf8(), theme = job.theme, file = job.documentFile] {
        const MarkdownPdfBuilder builder(theme, file);
        MarkdownParser::parse(utf8, [&queue, &builder](std::vector<MarkdownNode> &&nodes, bool) {
            QList<PdfBlockPtr> blocks = builder.buildBlocks(nodes);
            std::unique_lock lock(queue->mutex);
            // Far enough ahead (pictures can be large): wait for the layout to catch up.
            queue->changed.wait(lock, [&] {
                return queue->stopped || !queue->bounded || queue->blocks.size() < kBlocksAhead;
            });
            if (queue->stopped)
                return false;
            for (PdfBlockPtr &block : blocks)
                queue->blocks.push_back(std::move(block));
            queue->made += blocks.size();
            queue->changed.notify_all();
            return true;
        });
        std::lock_guard lock(queue->mutex);
        queue->ended = true;
        queue->changed.notify_all();
    };
    std::thread parser;
    try {
        parser = std::thread(produce);
    } catch (const std::system_error &) {
        queue->bounded = false;
        produce(); // no thread to be had: parse first, then lay out
    }
    const auto stopParser = [&] {
        {
            std::lock_guard lock(queue->mutex);
            queue->stopped = true;
            queue->changed.notify_all();
        }
        if (parser.joinable())
            parser.join();
    };

    qint64 taken = 0;
    bool abandoned = false;
    bool gaveBlank = false;
    const auto next = [&]() -> PdfBlockPtr {
        qint64 total = 0;
        PdfBlockPtr block;
        {
            std::unique_lock lock(queue->mutex);
            queue->changed.wait(lock, [&] { return !queue->blocks.empty() || queue->ended; });
            if (!queue->blocks.empty()) {
                block = std::move(queue->blocks.front());
                queue->blocks.pop_front();
                queue->changed.notify_all();
            }
            total = queue->ended ? queue->made : 0;
        }
        if (abandoned)
            return nullptr;
        if (progress && !progress(taken, total)) {
            abandoned = true;
            return nullptr;
        }
        if (block) {
            ++taken;
            return block;
        }
        // An empty document still gives its one blank page.
        if (taken == 0 && !gaveBlank) {
            gaveBlank = true;
            return pdf::box(BoxStyle(), pdf::column({}, false));
        }
        return nullptr;
    };
    // Empty only while the save runs: it either answers or throws.
    std::optional<Either<QByteArray>> result;
    try {
        const PdfDocument document(
            job.title, QPageSize(QPageSize::Letter),
            QMarginsF(kMarkdownMargin, kMarkdownMargin, kMarkdownMargin, kMarkdownMargin),
            pdf::BlockSource(next));
        result.emplace(document.save());
    } catch (...) {
        stopParser();
        throw;
    }
    stopParser();
    if (abandoned)
        return Left{kAbandoned};
    if (progress && !progress(taken, taken))
        return Left{kAbandoned};
    return std::move(*result);
}

} // namespace

Either<QByteArray> PrintService::build(const Job &job, const Progress &progress)
{
    return job.rendered ? buildMarkdown(job, progress) : buildSource(job, progress);
}

} // namespace quillory
