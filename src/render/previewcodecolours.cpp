// SPDX-License-Identifier: MIT
#include "render/previewcodecolours.h"

#include "markdown/codehighlighter.h"

#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace quillory {

PreviewCodeColours::PreviewCodeColours(QObject *parent)
    : QObject(parent), m_highlighter([](const QString &language, const QString &text) {
        return CodeHighlighter::highlight(language, text);
    })
{
    // One block at a time: the highlighter colours one at a time anyway, and the
    // shared pool stays free for pictures and freeing documents.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("preview-code-colours"));
}

PreviewCodeColours::~PreviewCodeColours()
{
    m_pool.clear();
    m_pool.waitForDone();
}

void PreviewCodeColours::reset(const std::vector<PreviewDocumentBuilder::Box> &boxes, bool dark)
{
    // What was asked for the document before and has not started is not coloured.
    m_pool.clear();
    ++m_generation;
    m_codes.clear();
    for (const auto &box : boxes) {
        if (!box.language.isEmpty())
            m_codes.push_back({box.firstBlock, box.lastBlock, box.language});
    }
    m_waiting = m_codes.size();
    if (dark != m_dark)
        m_tokenFormats.clear();
    m_dark = dark;
}

void PreviewCodeColours::blocksAdded(int block, int count)
{
    for (Code &code : m_codes) {
        if (code.firstBlock > block)
            code.firstBlock += count;
        if (code.lastBlock > block)
            code.lastBlock += count;
    }
}

void PreviewCodeColours::colour(QTextDocument *doc, int firstBlock, int lastBlock)
{
    if (m_waiting == 0)
        return;
    // Code blocks do not nest: in document order, both ends rise.
    auto code = std::lower_bound(m_codes.begin(), m_codes.end(), firstBlock,
                                 [](const Code &c, int block) { return c.lastBlock < block; });
    std::vector<Request> requests;
    for (; code != m_codes.end() && code->firstBlock <= lastBlock; ++code) {
        if (code->requested)
            continue;
        code->requested = true;
        --m_waiting;
        QString text = codeText(doc, *code, nullptr);
        if (!text.isEmpty())
            requests.push_back({size_t(code - m_codes.begin()), code->language, std::move(text), {}});
    }
    if (requests.empty())
        return;
    // The blocks of one paint go together and come back together: the layout hears
    // of their new formats in one go.
    QPointer<QTextDocument> target(doc);
    m_pool.start([this, target, generation = m_generation, requests = std::move(requests),
                  highlighter = m_highlighter]() mutable {
        for (Request &request : requests)
            request.pieces = highlighter(request.language, request.text);
        // Back on the window's thread; dropped should this object go first.
        QMetaObject::invokeMethod(
            this,
            [this, target, generation, requests = std::move(requests)]() mutable {
                arrived(target, generation, std::move(requests));
            },
            Qt::QueuedConnection);
    });
}

QString PreviewCodeColours::codeText(QTextDocument *doc, const Code &code, std::vector<QTextBlock> *blocks)
{
    // The code as its parse had it: a long block was built as several, each line
    // break inside a block is a line separator.
    QString text;
    int count = 0;
    for (QTextBlock block = doc->findBlockByNumber(code.firstBlock);
         block.isValid() && block.blockNumber() <= code.lastBlock; block = block.next()) {
        // Never something else coloured as code, should the numbers be off.
        if (block.blockFormat().intProperty(PreviewDocumentBuilder::kBoxKindProperty) !=
            int(PreviewDocumentBuilder::BoxKind::Code))
            return {};
        if (count++ > 0)
            text += QLatin1Char('\n');
        text += block.text();
        if (blocks)
            blocks->push_back(block);
    }
    if (count == 0)
        return {};
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text += QLatin1Char('\n');
    return text;
}

void PreviewCodeColours::arrived(QTextDocument *doc, int generation, std::vector<Request> requests)
{
    // Another document is shown by now (this one may be gone, or on its way out on
    // another thread): none of it is touched.
    if (generation != m_generation || !doc)
        return;
    Change change;
    for (const Request &request : requests) {
        if (request.pieces.empty() || request.code >= m_codes.size())
            continue;
        // Pictures may have moved the blocks meanwhile; the code is where its
        // numbers say, and still the text that was coloured.
        std::vector<QTextBlock> blocks;
        if (codeText(doc, m_codes[request.code], &blocks) != request.text)
            continue;
        colourCode(blocks, request.pieces, change);
    }
    // New formats clear a block's lines, and its document is told of them with its
    // next change, whatever that is and however far away: then every block laid
    // out in between would be cleared too. It is told at once, of all of them in
    // one go (the layout of a change costs the same however short it is).
    if (change.from < 0)
        return;
    doc->markContentsDirty(change.from, change.to - change.from);
    emit coloured();
}

void PreviewCodeColours::colourCode(const std::vector<QTextBlock> &blocks,
                                    const std::vector<MarkdownNode> &pieces, Change &change)
{
    // Each coloured piece, cut where blocks end. A block's text starts in `text` one
    // character (the line feed) after the end of the block before.
    std::vector<QList<QTextLayout::FormatRange>> ranges(blocks.size());
    size_t first = 0;         // the block where the piece starts
    qsizetype firstStart = 0; // where that block starts in `text`
    qsizetype at = 0;
    for (const MarkdownNode &piece : pieces) {
        const qsizetype length = piece.isText() ? piece.text.size() : piece.textContent().size();
        const qsizetype end = at + length;
        const QTextCharFormat format =
            piece.isElement() ? tokenFormat(piece.attribute(QStringLiteral("class"))) : QTextCharFormat();
        if (!format.isEmpty()) {
            qsizetype start = firstStart;
            for (size_t b = first; b < blocks.size() && start < end; ++b) {
                const qsizetype blockEnd = start + blocks[b].length() - 1;
                const qsizetype from = std::max(at, start);
                const qsizetype to = std::min(end, blockEnd);
                if (from < to)
                    ranges[b].append({int(from - start), int(to - from), format});
                start = blockEnd + 1;
            }
        }
        at = end;
        while (first + 1 < blocks.size() && at >= firstStart + blocks[first].length()) {
            firstStart += blocks[first].length();
            ++first;
        }
    }

    for (size_t b = 0; b < blocks.size(); ++b) {
        if (ranges[b].isEmpty())
            continue;
        blocks[b].layout()->setFormats(ranges[b]);
        if (change.from < 0)
            change.from = blocks[b].position();
        change.to = blocks[b].position() + blocks[b].length();
    }
}

QTextCharFormat PreviewCodeColours::tokenFormat(const QString &tokenClass)
{
    auto known = m_tokenFormats.constFind(tokenClass);
    if (known != m_tokenFormats.constEnd())
        return *known;
    return *m_tokenFormats.insert(tokenClass, PreviewDocumentBuilder::codeTokenFormat(tokenClass, m_dark));
}

} // namespace quillory
