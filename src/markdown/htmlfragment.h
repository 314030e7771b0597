// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"

#include <QByteArray>

#include <vector>

namespace quillory {

// Raw HTML from a document, parsed as a browser would (an HTML5 parser) and cut
// down to the tags and attributes GitHub lets through:
//   p, div (align), img (src, alt, width, height; the "img" of a "picture"), a
//   (href, title), br, strong (also "b"), em ("i"), del ("s", "strike"), code
//   ("tt"), kbd, sub, sup, mark, small, h1..h6 (align), hr, blockquote, ul, ol
//   (start), li, dl, dt, dd, table, thead, tbody, tr, th/td (align), details,
//   summary, pre (as "pre" holding one "code", like a fenced block).
// Other tags give way to their content; script, style, iframe, object, embed,
// template, noscript, select, svg and math go with their content, as do comments.
class HtmlFragment
{
public:
    // Appends what `html` holds to `out`. In a block context loose inline content
    // between blocks is wrapped in "p" and blank text between blocks is dropped.
    // `depth` is the nesting already used above `out`; elements deeper than
    // MarkdownParser::kMaxDepth give way to their content.
    //
    // Returns the elements left open by the source (a "div" or "details" whose end
    // tag comes in a later block), outermost first; each is the last child of the
    // one before it (the first one: of `out`), so later Markdown can go inside them.
    static std::vector<MarkdownNode *> append(const QByteArray &html, std::vector<MarkdownNode> &out,
                                              int depth, bool blockContext);

    // True when `html` nests tags so deeply that parsing it is not worth the risk
    // (the parser's own clean-up recurses); such HTML is shown as text.
    static bool isTooDeep(const QByteArray &html);
};

} // namespace quillory
