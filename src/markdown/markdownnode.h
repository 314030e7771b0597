// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <utility>
#include <vector>

namespace quillory {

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
// "hl-<kind>" (see CodeHighlighter) instead of one text node.
//
// Elements nest at most MarkdownParser::kMaxDepth deep: the content of deeper
// elements is kept, their wrapping element is dropped, so walking a tree
// recursively is safe.
struct MarkdownNode
{
    enum class Kind { Text, Element };

    Kind kind = Kind::Text;
    QString tag;  // elements only
    QString text; // text nodes only
    QList<std::pair<QString, QString>> attributes;
    std::vector<MarkdownNode> children;

    bool isText() const { return kind == Kind::Text; }
    bool isElement() const { return kind == Kind::Element; }
    bool is(QLatin1String elementTag) const { return kind == Kind::Element && tag == elementTag; }

    bool hasAttribute(const QString &name) const;
    // The attribute's value, or an empty string when it is absent.
    QString attribute(const QString &name) const;
    // The text of every descendant text node, joined in document order.
    QString textContent() const;

    static MarkdownNode makeText(QString text);
    static MarkdownNode makeElement(QString tag);
};

} // namespace quillory
