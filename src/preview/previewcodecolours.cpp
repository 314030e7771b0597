// SPDX-License-Identifier: MIT
#include "preview/previewcodecolours.h"

#include "markdown/codehighlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace quillory {

void PreviewCodeColours::reset(const std::vector<PreviewDocumentBuilder::Box> &boxes, bool dark)
{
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

PreviewCodeColours::Coloured PreviewCodeColours::colour(QTextDocument *doc, int firstBlock, int lastBlock)
{
    if (m_waiting == 0)
        return {};
    // Code blocks do not nest: in document order, both ends rise.
    auto code = std::lower_bound(m_codes.begin(), m_codes.end(), firstBlock,
                                 [](const Code &c, int block) { return c.lastBlock < block; });
    Change change;
    for (; code != m_codes.end() && code->firstBlock <= lastBlock; ++code) {
        if (code->coloured)
            continue;
        code->coloured = true;
        --m_waiting;
        colourCode(doc, *code, change);
    }
    // New formats clear a block's lines, and its document is told of them with its
    // next change, whatever that is and however far away: then every block laid
    // out in between would be cleared too. It is told at once, of all of them in
    // one go (the layout of a change costs the same however short it is).
    if (change.from < 0)
        return {};
    doc->markContentsDirty(change.from, change.to - change.from);
    return {true, change.laidOut};
}

void PreviewCodeColours::colourCode(QTextDocument *doc, const Code &code, Change &change)
{
    // The code as its parse had it: a long block was built as several, each line
    // break inside a block is a line separator.
    std::vector<QTextBlock> blocks;
    QString text;
    for (QTextBlock block = doc->findBlockByNumber(code.firstBlock);
         block.isValid() && block.blockNumber() <= code.lastBlock; block = block.next()) {
        // Never something else coloured as code, should the numbers be off.
        if (block.blockFormat().intProperty(PreviewDocumentBuilder::kBoxKindProperty) !=
            int(PreviewDocumentBuilder::BoxKind::Code))
            return;
        if (!blocks.empty())
            text += QLatin1Char('\n');
        text += block.text();
        blocks.push_back(block);
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text += QLatin1Char('\n');
    const std::vector<MarkdownNode> pieces = CodeHighlighter::highlight(code.language, text);
    if (pieces.empty())
        return;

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
        QTextLayout *layout = blocks[b].layout();
        change.laidOut = change.laidOut || layout->lineCount() > 0;
        layout->setFormats(ranges[b]);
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
