// SPDX-License-Identifier: MIT
#include "markdown/markdownnode.h"

namespace quillory {

bool MarkdownNode::hasAttribute(const QString &name) const
{
    for (const auto &attribute : attributes) {
        if (attribute.first == name)
            return true;
    }
    return false;
}

QString MarkdownNode::attribute(const QString &name) const
{
    for (const auto &attribute : attributes) {
        if (attribute.first == name)
            return attribute.second;
    }
    return {};
}

QString MarkdownNode::textContent() const
{
    if (isText())
        return text;
    // Iterative walk: callers may ask this of any element, however large.
    QString result;
    std::vector<std::pair<const MarkdownNode *, size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto &[node, next] = stack.back();
        if (next >= node->children.size()) {
            stack.pop_back();
            continue;
        }
        const MarkdownNode &child = node->children[next++];
        if (child.isText())
            result += child.text;
        else
            stack.emplace_back(&child, 0);
    }
    return result;
}

MarkdownNode MarkdownNode::makeText(QString text)
{
    MarkdownNode node;
    node.kind = Kind::Text;
    node.text = std::move(text);
    return node;
}

MarkdownNode MarkdownNode::makeElement(QString tag)
{
    MarkdownNode node;
    node.kind = Kind::Element;
    node.tag = std::move(tag);
    return node;
}

} // namespace quillory
