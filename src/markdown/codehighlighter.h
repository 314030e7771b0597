// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"

#include <QString>

#include <vector>

namespace quillory {

// Colours the text of a fenced code block by its language with GNU
// Source-highlight's language definitions. The result is the block's text cut
// into text nodes and "span" elements whose attribute "class" names the kind of
// token: "hl-keyword", "hl-type", "hl-string", "hl-comment", "hl-number",
// "hl-function" or "hl-meta" (preprocessor lines, headings, tags). Joined, the
// pieces are the text unchanged.
//
// Safe to call from any thread (one block at a time is coloured).
class CodeHighlighter
{
public:
    static constexpr qsizetype kMaxLength = 256 * 1024;

    // How much work one block may take. The language definitions' regular
    // expressions backtrack, and a running match cannot be stopped: the budget
    // bounds the work that is started. Lines are coloured one at a time; the block
    // stays plain, as a browser without colours shows it, once the time spent
    // passes what it may take by then.
    struct Budget
    {
        // Lines longer than this stay plain (one line is never stopped); 0: no limit.
        qsizetype maxLineLength;
        // The time any block may take, and this much more for each character
        // coloured so far, up to the most a block may take; blockMs 0: no limit.
        int blockMs;
        int microsecondsPerChar;
        int maxBlockMs;
    };
    // What the preview and the printout colour with; the figures behind it are in
    // codehighlighter.cpp.
    static const Budget kBudget;

    // The pieces, or an empty list when the language is not known (the block stays
    // one colour), its text is too large to be worth colouring, or colouring it
    // would pass `budget`.
    static std::vector<MarkdownNode> highlight(const QString &language, const QString &text,
                                               const Budget &budget = kBudget);
    // True when `language` (an info string's first word, any case) is coloured.
    static bool knows(const QString &language);
};

} // namespace quillory
