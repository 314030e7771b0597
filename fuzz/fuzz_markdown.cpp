// Markdown text of any kind must give a tree, in bounded time and memory.
#include "markdown/markdownparser.h"

#include <cstddef>
#include <cstdint>

using namespace quillory;

namespace {

int depth(const std::vector<MarkdownNode> &nodes, int level)
{
    int deepest = level;
    for (const auto &node : nodes) {
        if (node.isElement())
            deepest = std::max(deepest, depth(node.children, level + 1));
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto nodes = MarkdownParser::parse(input);
    if (depth(nodes, 0) > MarkdownParser::kMaxDepth)
        __builtin_trap();
    return 0;
}
