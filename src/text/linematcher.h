// SPDX-License-Identifier: MIT
#pragma once

#include "text/textfinder.h"

namespace quillory {

// Finds one query line by line, for callers that have the lines at hand already
// (Replace All knows every line it rewrote). Matches never span lines, so the
// matches of each line, put together in line order, are exactly what
// TextFinder::findAll gives for the whole text.
class LineMatcher
{
public:
    explicit LineMatcher(QStringView query);

    // Appends the matches in `lineText` (one line, without its line break) to
    // `matches`, as line `line` whose first character is at `lineOffset` of the
    // whole text. A query that findAll would refuse matches nothing.
    void appendMatches(QStringView lineText, qsizetype line, qsizetype lineOffset, QList<FindMatch> &matches);

private:
    QString m_needle;
    QString m_folded; // reused between lines
    bool m_usable = false;
};

} // namespace quillory
