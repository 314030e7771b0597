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
    // The pieces, or an empty list when the language is not known (the block stays
    // one colour) or its text is too large to be worth colouring.
    static std::vector<MarkdownNode> highlight(const QString &language, const QString &text);
    // True when `language` (an info string's first word, any case) is coloured.
    static bool knows(const QString &language);

    static constexpr qsizetype kMaxLength = 256 * 1024;
    static constexpr qsizetype kMaxLineLength = 4096;
};

} // namespace quillory
