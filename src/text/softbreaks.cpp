// SPDX-License-Identifier: MIT
#include "text/softbreaks.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QVarLengthArray>

#include <algorithm>

namespace quillory {

namespace {

// How far back from a piece's end a space is looked for, so the break falls
// where the line would wrap anyway.
constexpr qsizetype kSpaceWindow = 400;

QTextCharFormat softFormat()
{
    QTextCharFormat format;
    format.setProperty(SoftBreaks::kProperty, true);
    return format;
}

} // namespace

QList<qsizetype> SoftBreaks::breakPoints(QStringView text)
{
    QList<qsizetype> breaks;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        if (end - start > kSplitLongerThan) {
            // The last piece may run to one and a half times a piece, so no line
            // ends in a sliver.
            for (qsizetype from = start; end - from > kPieceChars + kPieceChars / 2;) {
                qsizetype at = from + kPieceChars;
                const qsizetype space = text.mid(at - kSpaceWindow, kSpaceWindow).lastIndexOf(u' ');
                if (space >= 0)
                    at += space + 1 - kSpaceWindow;
                else if (text[at - 1].isHighSurrogate() && text[at].isLowSurrogate())
                    ++at;
                breaks.append(at);
                from = at;
            }
        }
        start = end + 1;
    }
    return breaks;
}

void SoftBreaks::insertPlain(QTextCursor &cursor, QStringView text, const QList<qsizetype> &breaks)
{
    const QTextCharFormat plain;
    qsizetype from = 0;
    for (const qsizetype at : breaks) {
        if (at > from)
            cursor.insertText(text.mid(from, at - from).toString(), plain);
        cursor.insertBlock(cursor.blockFormat(), softFormat());
        from = at;
    }
    if (from < text.size())
        cursor.insertText(text.mid(from).toString(), plain);
}

bool SoftBreaks::isContinuation(const QTextBlock &block)
{
    return block.isValid() && block.position() > 0 && block.charFormat().hasProperty(kProperty);
}

SoftBreaks::TextChange SoftBreaks::noteChange(const QTextDocument *document, int position, int removed,
                                              int added)
{
    if (!m_mayHold)
        return {position, removed, added};
    // Soft breaks in the removed part are gone; those after it move.
    const auto first = std::lower_bound(m_positions.begin(), m_positions.end(), position);
    const qsizetype index = first - m_positions.begin();
    const auto past = std::lower_bound(first, m_positions.end(), qint64(position) + removed);
    const qsizetype softRemoved = past - first;
    for (auto it = past; it != m_positions.end(); ++it)
        *it += added - removed;
    m_positions.erase(first, past);
    // Those in the added part: new ones, or old ones an undo brought back.
    QList<int> found;
    if (added > 0) {
        QTextBlock block = document->findBlock(position);
        if (block.isValid() && block.position() <= position)
            block = block.next();
        for (; block.isValid() && block.position() <= qint64(position) + added; block = block.next()) {
            if (isContinuation(block))
                found.append(block.position() - 1);
        }
        m_positions.insert(index, found.size(), 0);
        std::copy(found.cbegin(), found.cend(), m_positions.begin() + index);
    }
    return {position - index, removed - softRemoved, added - found.size()};
}

qsizetype SoftBreaks::countBefore(qint64 position) const
{
    return std::lower_bound(m_positions.cbegin(), m_positions.cend(), position) - m_positions.cbegin();
}

qint64 SoftBreaks::toText(qint64 position) const
{
    return position - countBefore(position);
}

qint64 SoftBreaks::toDocument(qint64 offset) const
{
    // The i-th soft break stands at text offset m_positions[i] - i, which never decreases.
    qsizetype low = 0, high = m_positions.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (m_positions[mid] - mid < offset)
            low = mid + 1;
        else
            high = mid;
    }
    return offset + low;
}

qint64 SoftBreaks::textLength(const QTextDocument *document) const
{
    return toText(document->characterCount() - 1);
}

SoftBreaks::Range SoftBreaks::toDocument(Range range) const
{
    if (range.from >= range.to)
        return {toDocument(range.from), toDocument(range.from)};
    // Past the soft breaks that stand at the range's start: the i-th stands at
    // text offset m_positions[i] - i.
    qsizetype low = 0, high = m_positions.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (m_positions[mid] - mid <= range.from)
            low = mid + 1;
        else
            high = mid;
    }
    return {range.from + low, toDocument(range.to)};
}

void SoftBreaks::replace(QTextCursor &cursor, Range range, const QString &text,
                         const QTextCharFormat &format) const
{
    // The mark of a soft break belongs to block separators alone: text carrying it
    // would hand it on to a line break typed after it.
    QTextCharFormat plain = format;
    plain.clearProperty(kProperty);
    const auto edit = [&](qint64 from, qint64 to, const QString &part) {
        if (from == to && part.isEmpty())
            return;
        cursor.setPosition(int(from));
        cursor.setPosition(int(to), QTextCursor::KeepAnchor);
        if (part.isEmpty())
            cursor.removeSelectedText();
        else
            cursor.insertText(part, plain);
    };
    const Range at = toDocument(range);
    const auto first = std::lower_bound(m_positions.cbegin(), m_positions.cend(), at.from);
    const auto past = std::lower_bound(first, m_positions.cend(), at.to);
    if (first == past) {
        edit(at.from, at.to, text);
        return;
    }
    // The parts of the range between the soft breaks inside it, and where each
    // one's share of `text` starts: as far in as the part is long, never between
    // the halves of a surrogate pair.
    struct Part
    {
        qint64 from;
        qint64 to;
        qsizetype share;
    };
    QVarLengthArray<Part, 4> parts;
    qint64 partStart = at.from;
    qsizetype share = 0;
    for (auto it = first; it != past; ++it) {
        parts.append({partStart, *it, share});
        share = std::min<qsizetype>(text.size(), share + (*it - partStart));
        if (share > 0 && share < text.size() && text[share].isLowSurrogate() &&
            text[share - 1].isHighSurrogate())
            ++share;
        partStart = *it + 1;
    }
    parts.append({partStart, at.to, share});
    // The last part first, so the positions of the parts before it hold.
    qsizetype shareEnd = text.size();
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const Part &part = parts[i];
        edit(part.from, part.to, text.mid(part.share, shareEnd - part.share));
        shareEnd = part.share;
    }
}

QString SoftBreaks::text(const QTextDocument *document, qint64 from, qint64 to) const
{
    QString raw;
    if ((to - from) * 2 > document->characterCount()) {
        // Most of the text: the raw text comes out in one piece, many times faster
        // than a selection's.
        raw = document->toRawText();
        raw.truncate(to);
        raw.remove(0, from);
    } else {
        QTextCursor c(const_cast<QTextDocument *>(document));
        c.setPosition(int(from));
        c.setPosition(int(to), QTextCursor::KeepAnchor);
        raw = c.selectedText();
    }
    const auto first = std::lower_bound(m_positions.cbegin(), m_positions.cend(), from);
    const auto past = std::lower_bound(first, m_positions.cend(), to);
    if (first != past) {
        // Closed up in place: a second buffer of a whole document would cost fresh
        // memory as large as the text.
        QChar *data = raw.data();
        qsizetype kept = *first - from;
        for (auto it = first; it != past; ++it) {
            const qsizetype segment = *it + 1 - from;
            const qsizetype segmentEnd = it + 1 != past ? *(it + 1) - from : raw.size();
            std::copy(data + segment, data + segmentEnd, data + kept);
            kept += segmentEnd - segment;
        }
        raw.truncate(kept);
    }
    raw.replace(QChar::ParagraphSeparator, u'\n');
    return raw;
}

qint64 SoftBreaks::lineCount(const QTextDocument *document) const
{
    return document->blockCount() - m_positions.size();
}

qint64 SoftBreaks::lineOf(const QTextBlock &block) const
{
    if (m_positions.isEmpty())
        return block.blockNumber();
    return block.blockNumber() - countBefore(block.position());
}

QTextBlock SoftBreaks::firstBlockOfLine(const QTextDocument *document, qint64 line) const
{
    // Soft breaks within lines before `line` each add a block before it. The line
    // a soft break is in never decreases along the list.
    qsizetype low = 0, high = m_positions.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        const qint64 lineOfBreak = document->findBlock(m_positions[mid]).blockNumber() - mid;
        if (lineOfBreak < line)
            low = mid + 1;
        else
            high = mid;
    }
    if (line + low >= document->blockCount())
        return {};
    return document->findBlockByNumber(int(line + low));
}

std::optional<SoftBreaks::Range> SoftBreaks::lineRange(const QTextDocument *document, qint64 line) const
{
    const QTextBlock first = firstBlockOfLine(document, line);
    if (!first.isValid())
        return std::nullopt;
    const QTextBlock next = firstBlockOfLine(document, line + 1);
    const qint64 from = toText(first.position());
    return Range{from, next.isValid() ? toText(next.position()) - 1 : textLength(document)};
}

QTextBlock SoftBreaks::lineStart(QTextBlock block)
{
    while (isContinuation(block))
        block = block.previous();
    return block;
}

} // namespace quillory
