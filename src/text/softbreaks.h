// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextCharFormat>

#include <optional>

class QTextCursor;
class QTextDocument;

namespace quillory {

// Lines of megabytes in the source editor. Qt lays a block out whole, and a
// change to it lays it out again, so one line of 5 MB held the window for
// a third of a second on every key; and to break a row at a word it looks up
// to 4 096 characters ahead, so a picture given inline (megabytes without a
// space) took minutes to lay out. Such a line is held in the editor as several
// blocks instead: each after the first continues the line, and the block break
// before it (a "soft break") is no character of the text.
//
// A soft break is a block separator whose character format carries kProperty.
// Qt records that format with the separator, so undo and redo bring a soft
// break back as it was. Text inserted through insertPlain() never carries it,
// so a line break typed or pasted is always a real one.
//
// This class follows where the soft breaks of one document are, and converts
// between document positions and offsets in the text (the text without the
// soft breaks, line breaks as line feeds). A document without soft breaks
// costs nothing: every conversion is the identity.
class SoftBreaks
{
public:
    // Lines longer than this are held in pieces of about kPieceChars.
    static constexpr qsizetype kSplitLongerThan = 16'000;
    static constexpr qsizetype kPieceChars = 8'000;
    static constexpr int kProperty = QTextFormat::UserProperty + 0x51;

    // Where the soft breaks go in `text`: the offsets they precede, ascending.
    // A long line breaks after a space near the end of each piece when there is
    // one, else anywhere but inside a surrogate pair.
    static QList<qsizetype> breakPoints(QStringView text);
    // Inserts `text` at the cursor with the plain character format, a soft break
    // at each of `breaks` (offsets in `text`, ascending). Real line breaks in it
    // are never soft.
    static void insertPlain(QTextCursor &cursor, QStringView text, const QList<qsizetype> &breaks = {});
    // Whether the block continues the line of the block before it.
    static bool isContinuation(const QTextBlock &block);

    // Forgets every soft break: the document was cleared.
    void reset() { m_positions.clear(), m_mayHold = false; }
    // Soft breaks are about to be inserted: changes are looked at from now on.
    void expect() { m_mayHold = true; }
    bool isEmpty() const { return m_positions.isEmpty(); }
    qsizetype count() const { return m_positions.size(); }

    // The document reported a change (its contentsChange), in document positions.
    // Returns the same change as offsets in the text: where, units removed, units added.
    struct TextChange
    {
        qint64 position;
        qint64 removed;
        qint64 added;
    };
    TextChange noteChange(const QTextDocument *document, int position, int removed, int added);

    // Offsets in the text of a document position, and back. A text offset where a
    // soft break stands maps to the position before it.
    qint64 toText(qint64 position) const;
    qint64 toDocument(qint64 offset) const;
    // Length of the text.
    qint64 textLength(const QTextDocument *document) const;

    // A stretch [from, to) of offsets in the text, or of document positions.
    struct Range
    {
        qint64 from = 0;
        qint64 to = 0;
        friend bool operator==(const Range &, const Range &) = default;
    };
    // The document range of the text range `range`: it starts after a soft break
    // standing at its start and ends before one standing at its end, so it holds
    // only the soft breaks inside the text (an empty range: none).
    Range toDocument(Range range) const;
    // Soft breaks inside the document range `range`.
    qsizetype breaksWithin(Range range) const { return countBefore(range.to) - countBefore(range.from); }
    // Replaces the text range `range` by `text` through `cursor`, in the plain
    // character format `format`. The soft breaks inside the range stay: each piece
    // of the line takes as much of `text` as it gave up of the range (the last the
    // rest), so a line held in pieces stays so, its pieces about the size they
    // were. The edits go from the end of the range backwards and leave every
    // document position before the range as it was: ranges replaced last first
    // need no change of the document reported in between (one edit block).
    void replace(QTextCursor &cursor, Range range, const QString &text, const QTextCharFormat &format) const;
    // The text of the document positions [from, to): soft breaks left out, block
    // breaks as line feeds.
    QString text(const QTextDocument *document, qint64 from, qint64 to) const;
    // Number of lines of text in the document, and the line (from 0) a block is
    // part of.
    qint64 lineCount(const QTextDocument *document) const;
    qint64 lineOf(const QTextBlock &block) const;
    // The first block of a line (from 0); invalid past the end.
    QTextBlock firstBlockOfLine(const QTextDocument *document, qint64 line) const;
    // The text range of a line (from 0), without its line break; none past the end.
    std::optional<Range> lineRange(const QTextDocument *document, qint64 line) const;
    // The first block of the line `block` is part of.
    static QTextBlock lineStart(QTextBlock block);

private:
    // Soft breaks before document position `position`.
    qsizetype countBefore(qint64 position) const;

    // Document positions of the soft separators, ascending.
    QList<int> m_positions;
    // Whether soft breaks were ever inserted since the last reset: only then can a
    // change (an undo) bring one back, and only then are changes looked at.
    bool m_mayHold = false;
};

} // namespace quillory
