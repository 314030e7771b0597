// SPDX-License-Identifier: MIT
#include "print/printservice.h"

#include "markdown/markdownparser.h"
#include "print/markdownpdfbuilder.h"

#include <QFile>
#include <QFontDatabase>

#include <array>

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

PdfResult PrintService::buildSourceDocument(const QString &text, const QString &title)
{
    if (const QString error = ensureFonts(); !error.isEmpty())
        return {{}, error};
    TextSpan span;
    span.style.families = theme().mono();
    span.style.size = 9.5;
    span.style.lineSpacing = 2.0;
    span.text = text.isEmpty() ? QStringLiteral(" ") : text;
    // Line breaks of any convention end a line, as they do in the editor.
    span.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    span.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const PdfDocument document(title, QPageSize(QPageSize::Letter),
                               QMarginsF(kSourceMargin, kSourceMargin, kSourceMargin, kSourceMargin),
                               {pdf::richText(std::move(span), true)});
    return document.save();
}

PdfResult PrintService::buildMarkdownDocument(const QString &text, const QString &title)
{
    if (const QString error = ensureFonts(); !error.isEmpty())
        return {{}, error};
    const MarkdownPdfBuilder builder(theme());
    QList<PdfBlockPtr> blocks = builder.buildBlocks(MarkdownParser::parse(text));
    if (blocks.isEmpty())
        blocks.append(pdf::box(BoxStyle(), pdf::column({}, false)));
    const PdfDocument document(title, QPageSize(QPageSize::Letter),
                               QMarginsF(kMarkdownMargin, kMarkdownMargin, kMarkdownMargin, kMarkdownMargin),
                               std::move(blocks));
    return document.save();
}

} // namespace quillory
