#pragma once

#include "markdown/markdownnode.h"

#include <QString>

#include <vector>

namespace quillory {

// GitHub-flavoured Markdown (tables, strike-through, extended autolinks, task
// lists, footnotes, raw HTML kept as source text) turned into the element tree
// described in markdownnode.h. Any input gives a result: empty text gives an empty
// list, binary junk gives text nodes, and deep nesting is flattened past kMaxDepth.
class MarkdownParser
{
public:
    static constexpr int kMaxDepth = 64;

    // The top-level nodes of the document, in order.
    static std::vector<MarkdownNode> parse(const QString &markdown);
    static std::vector<MarkdownNode> parse(const QByteArray &utf8);
};

} // namespace quillory
