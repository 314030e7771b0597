// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace quillory {

// One occurrence of the query. It never spans lines: it starts at `column` of
// `line` and ends before `column + length` on the same line. `offset` is where it
// starts in the text it was found in, each line break counting as one unit.
struct FindMatch
{
    qsizetype line = 0;
    qsizetype column = 0;
    qsizetype length = 0;
    qsizetype offset = 0;

    qsizetype endColumn() const { return column + length; }
    qsizetype endOffset() const { return offset + length; }
    friend bool operator==(const FindMatch &, const FindMatch &) = default;
};

// Plain-text search that ignores letter case. Every character is compared through
// its own lower-case form, one character against one, so a match always covers the
// same characters of the original text that it would if the text were all lower
// case, even where the lower-cased text would have another length ("İ" lowers to
// two code units in full Unicode lower-casing).
class TextFinder
{
public:
    // Line breaks are line feeds or the paragraph separator U+2029 (how a rich text
    // document keeps its blocks apart).
    static bool isLineBreak(QChar c) { return c == u'\n' || c == QChar::ParagraphSeparator; }

    // The text with each character replaced by the form used for comparison. The
    // result has exactly the length of the input, so positions carry over.
    static QString foldCase(QStringView text);
    // The same into dst, which has room for text.size() characters (it may be the
    // text's own buffer).
    static void foldInto(QStringView text, QChar *dst);
    // Whether pos lies between the two halves of a surrogate pair: no match starts
    // or ends there.
    static bool splitsPair(QStringView text, qsizetype pos)
    {
        return pos > 0 && pos < text.size() && text[pos].isLowSurrogate() && text[pos - 1].isHighSurrogate();
    }

    // All occurrences of query in text, in order and never overlapping: each search
    // continues after the end of the previous match. An empty query, or one holding
    // a line break, matches nothing.
    static QList<FindMatch> findAll(QStringView text, QStringView query);

    // Whether candidate equals query when letter case is ignored.
    static bool equalsIgnoringCase(QStringView candidate, QStringView query);
};

} // namespace quillory
