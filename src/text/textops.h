// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace quillory {

// A line/column position in the document, both from 0, the column in UTF-16 code units.
struct TextPosition
{
    qint64 line = 0;
    qint64 column = 0;
    friend bool operator==(const TextPosition &, const TextPosition &) = default;
};

// The document's text rules, written out once so the editor, the tests and the
// benchmarks agree on them. All lengths are UTF-16 code units.
namespace textops {

// White space as the word count sees it: the "\s" class of the usual regular
// expression engines (ASCII space, tab, line feed, carriage return, vertical tab,
// form feed, no-break space, every Unicode space separator, the line and paragraph
// separators and the zero-width no-break space).
bool isWordSpace(char16_t c);

// Words of a text: 0 when it is only white space, otherwise the number of pieces
// left by splitting the trimmed text at every run of white space.
qint64 countWords(QStringView text);

// Number of line feeds in a text: its lines minus one. Fast enough to run over a
// large document before it is shown.
qint64 countLineFeeds(QStringView text);

// False when every character of the text can be set as one glyph of its own, with
// no shaping: Latin, Greek and Cyrillic letters (precomposed), punctuation and
// symbols, kana, CJK ideographs, Hangul syllables, and single emoji. True as soon as
// anything else comes: combining marks, scripts whose letters join or reorder,
// joiners, variation selectors, skin tones, flags.
bool needsShaping(QStringView text);

// Splits text given to the editor into lines at CR LF, a lone CR and LF.
QStringList splitLines(QStringView text);
// Normalises line breaks to single line feeds (the same as joining splitLines()).
QString normalizeLineBreaks(const QString &text);

// Offset of a position in the text the lines make when joined with line feeds.
// The column is not limited to its line's length.
qint64 positionToOffset(const QStringList &lines, TextPosition position);
// Position of an offset; an offset past the end gives the end of the last line.
TextPosition offsetToPosition(const QStringList &lines, qint64 offset);

// The caret shown to the user (from 1) for a selection base in the text.
// Out-of-range bases show line 1, column 1.
struct Caret
{
    qint64 line = 1;
    qint64 column = 1;
    friend bool operator==(const Caret &, const Caret &) = default;
};
Caret caretFor(const QString &text, TextPosition base);

// Whether the text after an edit is the text before with exactly one unit inserted
// just before the caret at `caretOffset`, the case the overwrite mode corrects, and
// the unit after the caret may be overwritten (it exists and it and the inserted
// unit are no line feeds). Works on the whole texts; the editor does the same
// check incrementally.
bool isOverwritableInsertion(const QString &after, const QString &before, qint64 caretOffset);

// Reads a line number as typed: surrounding white space ignored, an optional
// sign, "0x" for hexadecimal. Nothing else parses.
std::optional<qint64> parseLineNumber(const QString &text);

} // namespace textops
} // namespace quillory
