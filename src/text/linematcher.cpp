// SPDX-License-Identifier: MIT
#include "text/linematcher.h"

#include <algorithm>

namespace quillory {

// Finds a case-folded query within single lines. The constructor folds the query once and marks it
// unusable when empty or holding a line break. Each appendMatches call folds one line into a
// reused buffer, searches it, and appends matches with their column and whole-text offset.
LineMatcher::LineMatcher(QStringView query)
    : m_needle(TextFinder::foldCase(query))
    , m_usable(!query.isEmpty() && std::none_of(query.begin(), query.end(), TextFinder::isLineBreak))
{}

void LineMatcher::appendMatches(QStringView lineText, qsizetype line, qsizetype lineOffset,
                                QList<FindMatch> &matches)
{
    const qsizetype n = m_needle.size();
    if (!m_usable || lineText.size() < n)
        return;
    // Grows to at least double the old size, so a run of longer lines reallocates rarely.
    if (m_folded.size() < lineText.size())
        m_folded.resize(std::max(lineText.size(), 2 * m_folded.size()));
    TextFinder::foldInto(lineText, m_folded.data());
    const QStringView haystack = QStringView(m_folded).first(lineText.size());
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(m_needle, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        // A match starting or ending inside a surrogate pair is dropped, and the search resumes
        // one unit later.
        if (TextFinder::splitsPair(haystack, at) || TextFinder::splitsPair(haystack, at + n)) {
            from = at + 1;
            continue;
        }
        matches.append(FindMatch{line, at, n, lineOffset + at});
        // Matches never overlap: "aa" in "aaaa" gives columns 0 and 2.
        from = at + n;
    }
}

} // namespace quillory
