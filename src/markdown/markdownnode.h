// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace quillory {

// The name of an element. Every distinct name is kept once, for the life of the
// program, and a tag points to it: elements take their names from a few dozen, and
// a tree holds hundreds of thousands of them. A default tag is null (no name; text
// nodes have one); a tag made from any string, the empty one included, is not.
// Safe to make on any thread.
class MarkdownTag
{
public:
    MarkdownTag() = default;
    MarkdownTag(const QString &name); // NOLINT: a tag is its name

    bool isNull() const { return !m_name; }
    // The name ("" when null).
    const QString &name() const { return m_name ? *m_name : empty(); }
    operator const QString &() const { return name(); } // NOLINT

    // Tags with the same name share one string, so the pointers tell.
    friend bool operator==(const MarkdownTag &a, const MarkdownTag &b) { return a.m_name == b.m_name; }
    friend bool operator==(const MarkdownTag &a, const QString &b) { return a.name() == b; }
    friend bool operator==(const MarkdownTag &a, QStringView b) { return a.name() == b; }
    friend bool operator==(const MarkdownTag &a, QLatin1String b) { return a.name() == b; }

private:
    static const QString &empty();
    const QString *m_name = nullptr;
};

// The attributes of an element, in order: a handful of name/value pairs kept in one
// block of exactly their size (none: no block at all). A tree holds hundreds of
// thousands of elements, most of them with no attribute or one, so this is the size
// of a pointer where a list would be three.
class MarkdownAttributes
{
public:
    using value_type = std::pair<QString, QString>;

    MarkdownAttributes() = default;
    MarkdownAttributes(std::initializer_list<value_type> attributes);
    MarkdownAttributes(const MarkdownAttributes &other);
    MarkdownAttributes(MarkdownAttributes &&other) noexcept : m_block(std::exchange(other.m_block, nullptr))
    {}
    MarkdownAttributes &operator=(const MarkdownAttributes &other);
    MarkdownAttributes &operator=(MarkdownAttributes &&other) noexcept
    {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~MarkdownAttributes() { clear(); }

    bool isEmpty() const { return !m_block; }
    qsizetype size() const { return m_block ? qsizetype(m_block->size) : 0; }
    void append(value_type attribute);
    void clear();

    value_type &operator[](qsizetype i) { return begin()[i]; }
    const value_type &operator[](qsizetype i) const { return begin()[i]; }
    value_type *begin() { return m_block ? m_block->items() : nullptr; }
    value_type *end() { return begin() + size(); }
    const value_type *begin() const { return m_block ? m_block->items() : nullptr; }
    const value_type *end() const { return begin() + size(); }

private:
    struct alignas(value_type) Block
    {
        std::uint32_t size;
        std::uint32_t capacity;
        value_type *items() { return reinterpret_cast<value_type *>(this + 1); }
    };
    static Block *allocate(std::uint32_t capacity);
    void reserveExactly(std::uint32_t capacity);

    Block *m_block = nullptr;
};

// One node of the parsed Markdown tree: either a text node (its text) or an
// element (a tag, attributes and children), shaped like the HTML a GitHub-flavoured
// renderer would produce.
//
// Tags and what they carry:
//   "h1".."h6", "p", "blockquote", "ul", "li", "hr", "strong", "em", "del", "br",
//   "thead", "tbody", "tr"
//   "ol"      attribute "start" (the first number as written, e.g. "1", "5")
//   "pre"     one child "code" (attribute "class" = "language-<info>" when the fence
//             names one) holding one text node with the block's text, trailing line
//             feed included
//   "code"    inline code: one text node
//   "table"   children "thead" and (when there are body rows) "tbody"
//   "th","td" attribute "align" = "left" | "center" | "right" when the column says so
//   "a"       attributes "href" and, when present, "title"
//   "img"     attributes "src", "alt" (plain text of the description) and, when
//             present, "title"; no children
//   "input"   task-list check box: attributes "type" = "checkbox", "disabled" = "",
//             and "checked" = "" when ticked. First child of its "li" (tight list)
//             or of the item's first "p" (loose list)
//   "sup"     footnote reference: attribute "class" = "footnote-ref", one child "a"
//             (href "#fn-<label>", id "fnref-<label>") holding the footnote's number
//   "section" the footnotes, at the end of the document: attribute "class" =
//             "footnotes", one child "ol" whose "li" items (id "fn-<label>") hold the
//             definitions in number order, each ending with its way back: an "a"
//             (href "#fnref-<label>", class "footnote-backref") holding "↩", in the
//             item's last "p" after a space, or in a "p" of its own
//
// Items of a tight list hold their inline content directly (no "p"), as HTML
// renders them. Soft line breaks are "\n" inside text nodes; hard breaks are "br".
// Character references are decoded. Raw HTML (blocks and inline) becomes elements
// as HtmlFragment maps it (also "div", "kbd", "sub", "mark", "small", "dl", "dt",
// "dd", "details", "summary"; "p", "div", "h1".."h6" may carry "align"; "img" may
// carry "width" and "height"). Adjacent text is merged into one text node.
//
// GitHub's additions: ":name:" emoji shortcodes outside code are replaced by the
// emoji; a quote starting with "[!NOTE]" (TIP, IMPORTANT, WARNING, CAUTION) is a
// "div" with class "markdown-alert markdown-alert-<kind>" whose first child is a
// "p" with class "markdown-alert-title" holding the title; the "code" of a fenced
// block in a known language holds text nodes and "span" elements with a class
// "hl-<kind>" (see CodeHighlighter) instead of one text node, unless the parse
// left the colours for later (MarkdownParser::CodeColours).
//
// Elements nest at most MarkdownParser::kMaxDepth deep: the content of deeper
// elements is kept, their wrapping element is dropped, so walking a tree
// recursively is safe.
//
// A node is a text node when its tag is null: every element has a tag (makeElement
// gives it one), and a node made any other way is a text node.
struct MarkdownNode
{
    MarkdownTag tag; // elements only
    QString text;    // text nodes only
    MarkdownAttributes attributes;
    std::vector<MarkdownNode> children;

    bool isText() const { return tag.isNull(); }
    bool isElement() const { return !tag.isNull(); }
    bool is(QLatin1String elementTag) const { return !tag.isNull() && tag == elementTag; }

    bool hasAttribute(const QString &name) const;
    // The attribute's value, or an empty string when it is absent.
    QString attribute(const QString &name) const;
    // The text of every descendant text node, joined in document order.
    QString textContent() const;

    static MarkdownNode makeText(QString text);
    static MarkdownNode makeElement(MarkdownTag tag);
};

} // namespace quillory
