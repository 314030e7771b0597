// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"

#include <QString>

#include <functional>
#include <vector>

namespace quillory {

// GitHub-flavoured Markdown (tables, strike-through, extended autolinks, task
// lists, footnotes, raw HTML as GitHub lets it through, alerts, emoji shortcodes,
// coloured code blocks) turned into the element tree
// described in markdownnode.h. Any input gives a result: empty text gives an empty
// list, binary junk gives text nodes, and deep nesting is flattened past kMaxDepth.
class MarkdownParser
{
public:
    static constexpr int kMaxDepth = 64;

    // The top-level nodes of the document, in order.
    static std::vector<MarkdownNode> parse(const QString &markdown);
    static std::vector<MarkdownNode> parse(const QByteArray &utf8);

    // Fenced code in a known language is coloured by the parse (Now), or left as one
    // text node for whoever shows it to colour once it is seen (Later): colouring
    // every block of a long document took a tenth of its parse.
    enum class CodeColours { Now, Later };

    // Receives the top-level nodes in order, a batch at a time, as each one is
    // finished; `last` with the final batch. Returning false stops the parse.
    using Sink = std::function<bool(std::vector<MarkdownNode> &&finished, bool last)>;
    // The same parse, handing the nodes over as it goes. The sink gets the last
    // batch before the parser's own tree is freed.
    static void parse(const QByteArray &utf8, const Sink &sink, CodeColours colours = CodeColours::Now);
};

} // namespace quillory
