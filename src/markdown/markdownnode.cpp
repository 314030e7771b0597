// SPDX-License-Identifier: MIT
#include "markdown/markdownnode.h"

#include <QHashFunctions>

#include <mutex>
#include <new>
#include <unordered_set>

namespace quillory {

MarkdownTag::MarkdownTag(const QString &name)
{
    struct Hash
    {
        size_t operator()(const QString &text) const { return qHash(text); }
    };
    static std::mutex mutex;
    // The elements of a node-based set keep their addresses as it grows. Never
    // freed: the names of elements are few.
    static auto *names = new std::unordered_set<QString, Hash>;
    std::lock_guard lock(mutex);
    m_name = &*names->insert(name.isNull() ? empty() : name).first;
}

const QString &MarkdownTag::empty()
{
    static const QString empty = u""_qs;
    return empty;
}

MarkdownAttributes::MarkdownAttributes(std::initializer_list<value_type> attributes)
{
    if (attributes.size() == 0)
        return;
    reserveExactly(std::uint32_t(attributes.size()));
    for (const value_type &attribute : attributes)
        new (m_block->items() + m_block->size++) value_type(attribute);
}

MarkdownAttributes::MarkdownAttributes(const MarkdownAttributes &other)
{
    if (other.isEmpty())
        return;
    reserveExactly(std::uint32_t(other.size()));
    for (const value_type &attribute : other)
        new (m_block->items() + m_block->size++) value_type(attribute);
}

MarkdownAttributes &MarkdownAttributes::operator=(const MarkdownAttributes &other)
{
    if (this != &other) {
        MarkdownAttributes copy(other);
        std::swap(m_block, copy.m_block);
    }
    return *this;
}

MarkdownAttributes::Block *MarkdownAttributes::allocate(std::uint32_t capacity)
{
    void *memory = ::operator new(sizeof(Block) + capacity * sizeof(value_type));
    Block *block = new (memory) Block;
    block->size = 0;
    block->capacity = capacity;
    return block;
}

void MarkdownAttributes::reserveExactly(std::uint32_t capacity)
{
    Block *block = allocate(capacity);
    if (m_block) {
        // Moving a pair of strings cannot throw.
        for (value_type &attribute : *this) {
            new (block->items() + block->size++) value_type(std::move(attribute));
            attribute.~value_type();
        }
        m_block->size = 0;
        ::operator delete(m_block);
    }
    m_block = block;
}

void MarkdownAttributes::append(value_type attribute)
{
    // Elements carry at most a few attributes: the block grows by one at a time
    // and stays exactly as large as they need; past a few it doubles.
    if (!m_block || m_block->size == m_block->capacity) {
        const std::uint32_t size = std::uint32_t(this->size());
        reserveExactly(size < 4 ? size + 1 : size * 2);
    }
    new (m_block->items() + m_block->size++) value_type(std::move(attribute));
}

void MarkdownAttributes::clear()
{
    if (!m_block)
        return;
    for (value_type &attribute : *this)
        attribute.~value_type();
    ::operator delete(m_block);
    m_block = nullptr;
}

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
    node.text = std::move(text);
    return node;
}

MarkdownNode MarkdownNode::makeElement(MarkdownTag tag)
{
    MarkdownNode node;
    // A null tag would make a text node: an element asked for without a name gets
    // the empty one.
    node.tag = tag.isNull() ? MarkdownTag(QString()) : tag;
    return node;
}

} // namespace quillory
