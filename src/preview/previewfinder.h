// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <vector>

class QTextDocument;

namespace quillory {

// Find in the rendered view: the matches of a query in the paragraphs (blocks) of
// the preview document, compared as the source editor's find compares them, and
// which one is current. Positions are in the paragraph's own text, so a match
// after a character whose lower case has another length is still found where it is.
//
// A long paragraph is laid out in several blocks (the builder's
// kContinuesProperty): they are searched as the one text they are, so a phrase
// across the split is found, once.
class PreviewFinder
{
public:
    // A match starts at `start` of block `paragraphIndex`. `end` is counted on from
    // there in the paragraph's text: past the block's own text, the match goes on
    // in the blocks that continue it (pieces() tells where).
    struct Match
    {
        int paragraphIndex = 0;
        int start = 0;
        int end = 0;
        friend bool operator==(const Match &, const Match &) = default;
    };

    // Finds every match in document order; the first becomes current.
    void run(const QTextDocument &document, const QString &query);
    void clear();
    // Steps to the next or previous match, wrapping around.
    void next();
    void previous();

    int count() const { return int(m_matches.size()); }
    bool isEmpty() const { return m_matches.empty(); }
    // -1 when there is no match.
    int currentIndex() const { return m_current; }
    const Match *current() const;
    // Makes the first match at or after `match` current (wrapping to the first).
    void setCurrentFrom(const Match &match);
    const std::vector<Match> &matches() const { return m_matches; }

    // The parts of `match` in each block it covers, in order: the match itself when
    // it stays in its block.
    static std::vector<Match> pieces(const QTextDocument &document, const Match &match);

private:
    std::vector<Match> m_matches;
    int m_current = -1;
};

} // namespace quillory
