// SPDX-License-Identifier: MIT
#include "markdown/htmlfragment.h"

#include "markdown/markdownparser.h"

#include <gumbo.h>

#include <cstring>
#include <iterator>
#include <memory>

namespace quillory {

namespace {

// Limit on tags counted as open by isTooDeep(); past it, the HTML is not parsed.
constexpr int kMaxTagNesting = 1000;

// Frees the parse tree on every return path of append(). The mapped nodes hold their own QString
// copies, so nothing points into the tree afterwards.
struct OutputDeleter
{
    void operator()(GumboOutput *output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// Drop discards an element together with everything inside it. Keep maps it to an element named by
// its rule. Tags with no rule at all give way to their content.
enum class Kind { Drop, Unwrap, Keep };

struct TagRule
{
    GumboTag tag;
    const char *name; // the tag in the element tree
    Kind kind;
};

// Several source tags share one output name (b and strong give "strong", tfoot gives "tbody").
// Each tag has one entry, and ruleFor() returns the first match by linear search.
const TagRule kRules[] = {
    {GUMBO_TAG_P, "p", Kind::Keep},
    {GUMBO_TAG_DIV, "div", Kind::Keep},
    {GUMBO_TAG_IMG, "img", Kind::Keep},
    {GUMBO_TAG_A, "a", Kind::Keep},
    {GUMBO_TAG_BR, "br", Kind::Keep},
    {GUMBO_TAG_B, "strong", Kind::Keep},
    {GUMBO_TAG_STRONG, "strong", Kind::Keep},
    {GUMBO_TAG_I, "em", Kind::Keep},
    {GUMBO_TAG_EM, "em", Kind::Keep},
    {GUMBO_TAG_S, "del", Kind::Keep},
    {GUMBO_TAG_DEL, "del", Kind::Keep},
    {GUMBO_TAG_STRIKE, "del", Kind::Keep},
    {GUMBO_TAG_CODE, "code", Kind::Keep},
    {GUMBO_TAG_TT, "code", Kind::Keep},
    {GUMBO_TAG_KBD, "kbd", Kind::Keep},
    {GUMBO_TAG_SUB, "sub", Kind::Keep},
    {GUMBO_TAG_SUP, "sup", Kind::Keep},
    {GUMBO_TAG_MARK, "mark", Kind::Keep},
    {GUMBO_TAG_SMALL, "small", Kind::Keep},
    {GUMBO_TAG_H1, "h1", Kind::Keep},
    {GUMBO_TAG_H2, "h2", Kind::Keep},
    {GUMBO_TAG_H3, "h3", Kind::Keep},
    {GUMBO_TAG_H4, "h4", Kind::Keep},
    {GUMBO_TAG_H5, "h5", Kind::Keep},
    {GUMBO_TAG_H6, "h6", Kind::Keep},
    {GUMBO_TAG_HR, "hr", Kind::Keep},
    {GUMBO_TAG_BLOCKQUOTE, "blockquote", Kind::Keep},
    {GUMBO_TAG_UL, "ul", Kind::Keep},
    {GUMBO_TAG_OL, "ol", Kind::Keep},
    {GUMBO_TAG_LI, "li", Kind::Keep},
    {GUMBO_TAG_DL, "dl", Kind::Keep},
    {GUMBO_TAG_DT, "dt", Kind::Keep},
    {GUMBO_TAG_DD, "dd", Kind::Keep},
    {GUMBO_TAG_TABLE, "table", Kind::Keep},
    {GUMBO_TAG_THEAD, "thead", Kind::Keep},
    {GUMBO_TAG_TBODY, "tbody", Kind::Keep},
    {GUMBO_TAG_TFOOT, "tbody", Kind::Keep},
    {GUMBO_TAG_TR, "tr", Kind::Keep},
    {GUMBO_TAG_TH, "th", Kind::Keep},
    {GUMBO_TAG_TD, "td", Kind::Keep},
    {GUMBO_TAG_DETAILS, "details", Kind::Keep},
    {GUMBO_TAG_SUMMARY, "summary", Kind::Keep},
    {GUMBO_TAG_PRE, "pre", Kind::Keep},
    {GUMBO_TAG_SCRIPT, nullptr, Kind::Drop},
    {GUMBO_TAG_STYLE, nullptr, Kind::Drop},
    {GUMBO_TAG_IFRAME, nullptr, Kind::Drop},
    {GUMBO_TAG_OBJECT, nullptr, Kind::Drop},
    {GUMBO_TAG_EMBED, nullptr, Kind::Drop},
    {GUMBO_TAG_TEMPLATE, nullptr, Kind::Drop},
    {GUMBO_TAG_NOSCRIPT, nullptr, Kind::Drop},
    {GUMBO_TAG_SVG, nullptr, Kind::Drop},
    {GUMBO_TAG_MATH, nullptr, Kind::Drop},
    {GUMBO_TAG_SELECT, nullptr, Kind::Drop},
};

const TagRule *ruleFor(GumboTag tag)
{
    for (const TagRule &rule : kRules) {
        if (rule.tag == tag)
            return &rule;
    }
    return nullptr;
}

// Block elements end a run of loose inline content in wrapInlineRuns(), and get their edge spaces
// trimmed when white space is collapsed.
bool isBlock(const MarkdownNode &node)
{
    if (!node.isElement())
        return false;
    static const char *const blocks[] = {"p",  "div", "h1",    "h2",      "h3",      "h4",        "h5",
                                         "h6", "hr",  "pre",   "ul",      "ol",      "li",        "dl",
                                         "dt", "dd",  "table", "details", "summary", "blockquote"};
    for (const char *tag : blocks) {
        if (node.tag == QLatin1String(tag))
            return true;
    }
    return false;
}

// Elements that may stay open across Markdown blocks in openChain(). Later Markdown can only be
// placed inside these.
bool isContainer(const QString &tag)
{
    return tag == u"div" || tag == u"details" || tag == u"blockquote" || tag == u"dd" || tag == u"li" ||
           tag == u"td" || tag == u"th";
}

// An absent attribute and an empty one both give an empty string. The "a" case checks for presence
// first so that it can tell them apart.
QString attributeValue(const GumboElement &element, const char *name)
{
    const GumboAttribute *attribute = gumbo_get_attribute(&element.attributes, name);
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

// Adjacent text is merged into one node, so the first and last children of a block are whole runs
// when trimEnds() and wrapInlineRuns() look at them.
void appendText(std::vector<MarkdownNode> &out, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!out.empty() && out.back().isText())
        out.back().text += text;
    else
        out.push_back(MarkdownNode::makeText(text));
}

// Flattens an element to plain text for "pre" and "code". Comments give nothing, dropped elements
// give nothing with their content, and br gives a newline.
QString textOf(const GumboNode *node)
{
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA)
        return QString::fromUtf8(node->v.text.text);
    if (node->type != GUMBO_NODE_ELEMENT)
        return {};
    if (const TagRule *rule = ruleFor(node->v.element.tag); rule && rule->kind == Kind::Drop)
        return {};
    if (node->v.element.tag == GUMBO_TAG_BR)
        return QStringLiteral("\n");
    QString text;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        text += textOf(static_cast<const GumboNode *>(children.data[i]));
    return text;
}

// The parser knows "picture" only as an unknown tag.
bool isPicture(const GumboElement &element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return false;
    GumboStringPiece name = element.original_tag;
    gumbo_tag_from_original_text(&name);
    // gumbo_tag_from_original_text narrows `name` to the bare tag name. The name matches only if
    // it is exactly seven characters and equals "picture" in any case.
    return name.length == 7 && QByteArray(name.data, 7).toLower() == "picture";
}

// Runs of white space in HTML text show as one space.
QString collapsed(const QString &text)
{
    QString result;
    result.reserve(text.size());
    // `space` is true while inside a run, so any mix of the five HTML space characters becomes one
    // space. For example, "a \n\t b" becomes "a b".
    bool space = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') ||
            c == QLatin1Char('\r') || c == QLatin1Char('\f')) {
            if (!space)
                result += QLatin1Char(' ');
            space = true;
        } else {
            result += c;
            space = false;
        }
    }
    return result;
}

// White space at the start and end of a block shows nothing.
void trimEnds(std::vector<MarkdownNode> &children)
{
    // Only ASCII spaces are stripped, since collapsed() has already turned all HTML white space
    // into them. Only the first and last children are looked at, never text inside inline
    // elements. A child emptied by trimming is removed.
    if (!children.empty() && children.front().isText()) {
        QString &text = children.front().text;
        qsizetype first = 0;
        while (first < text.size() && text[first] == QLatin1Char(' '))
            ++first;
        text.remove(0, first);
        if (text.isEmpty())
            children.erase(children.begin());
    }
    if (!children.empty() && children.back().isText()) {
        QString &text = children.back().text;
        while (!text.isEmpty() && text.back() == QLatin1Char(' '))
            text.chop(1);
        if (text.isEmpty())
            children.pop_back();
    }
}

// Turns the Gumbo tree into MarkdownNode trees using the tag rules. m_collapse chooses
// browser-style white space, and it applies to every text node of one append() call.
class Mapper
{
public:
    // HTML blocks read white space as a browser does; HTML inside a Markdown
    // paragraph keeps the paragraph's line breaks.
    explicit Mapper(bool collapseSpace) : m_collapse(collapseSpace) {}

    void mapChildren(const GumboNode *parent, std::vector<MarkdownNode> &out, int depth, bool blockContext)
    {
        const GumboVector &children = parent->v.element.children;
        // Only nodes appended by this call are wrapped; whatever `out` already held is moved
        // through untouched.
        const size_t start = out.size();
        for (unsigned i = 0; i < children.length; ++i)
            map(static_cast<const GumboNode *>(children.data[i]), out, depth);
        if (blockContext)
            wrapInlineRuns(out, start, depth);
    }

    // The chain of elements the source left open, for the last node mapped.
    std::vector<MarkdownNode *> openChain(const GumboNode *parent, std::vector<MarkdownNode> &out)
    {
        // Walks the Gumbo tree and the output tree in step, down the last element of each level.
        // The pointers point into `out` and its nodes' children vectors, so they stay valid only
        // while those vectors are not reallocated.
        std::vector<MarkdownNode *> chain;
        const GumboNode *node = lastElement(parent);
        std::vector<MarkdownNode> *level = &out;
        // An empty original_end_tag means the source never closed the element and the parser
        // closed it. For example, "<details><div>text" gives [details, div], while "<div></div>"
        // gives nothing.
        while (node && node->v.element.original_end_tag.length == 0 && !level->empty()) {
            const TagRule *rule = ruleFor(node->v.element.tag);
            MarkdownNode &last = level->back();
            // The walk stops where the mapped node is not the one made from this source element.
            // This happens when the element was unwrapped, dropped or too deep, or when it is no
            // container (such as "p").
            if (!rule || rule->kind != Kind::Keep || !last.isElement() ||
                last.tag != QLatin1String(rule->name) || !isContainer(last.tag))
                break;
            chain.push_back(&last);
            level = &last.children;
            node = lastElement(node);
        }
        return chain;
    }

private:
    static const GumboNode *lastElement(const GumboNode *parent)
    {
        const GumboVector &children = parent->v.element.children;
        for (unsigned i = children.length; i > 0; --i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i - 1]);
            if (child->type == GUMBO_NODE_ELEMENT)
                return child;
            // Trailing white space and comments are skipped. Any other trailing node means the
            // last thing mapped is not an element, as in "<div>x</div> tail", so the chain is
            // empty.
            if (child->type != GUMBO_NODE_WHITESPACE && child->type != GUMBO_NODE_COMMENT)
                return nullptr;
        }
        return nullptr;
    }

    // Loose inline content among blocks becomes a paragraph; blank runs go.
    static void wrapInlineRuns(std::vector<MarkdownNode> &out, size_t start, int depth)
    {
        // Rebuilds `out`: the nodes before `start` are moved over as they are. Blocks pass through
        // in place, and each run of other nodes between them is flushed.
        std::vector<MarkdownNode> result;
        result.reserve(out.size());
        std::move(out.begin(), out.begin() + qsizetype(start), std::back_inserter(result));
        std::vector<MarkdownNode> run;
        auto flush = [&] {
            bool blank = true;
            for (const auto &node : run)
                blank = blank && node.isText() && node.text.trimmed().isEmpty();
            if (!blank) {
                if (!run.empty() && run.front().isText()) {
                    QString &text = run.front().text;
                    qsizetype first = 0;
                    while (first < text.size() && text[first].isSpace())
                        ++first;
                    text.remove(0, first);
                }
                if (!run.empty() && run.back().isText()) {
                    QString &text = run.back().text;
                    while (!text.isEmpty() && text.back().isSpace())
                        text.chop(1);
                }
                // At the depth limit the run is spliced in without its "p", so wrapping never adds
                // a level past MarkdownParser::kMaxDepth. For example, "<div>hi<p>x</p> </div>"
                // gives children [p[hi], p[x]], and the trailing " " goes.
                if (depth < MarkdownParser::kMaxDepth) {
                    MarkdownNode paragraph = MarkdownNode::makeElement(QStringLiteral("p"));
                    paragraph.children = std::move(run);
                    result.push_back(std::move(paragraph));
                } else {
                    std::move(run.begin(), run.end(), std::back_inserter(result));
                }
            }
            run.clear();
        };
        for (size_t i = start; i < out.size(); ++i) {
            if (isBlock(out[i])) {
                flush();
                result.push_back(std::move(out[i]));
            } else {
                run.push_back(std::move(out[i]));
            }
        }
        flush();
        // The swap leaves `out` holding the rebuilt list.
        out.swap(result);
    }

    void map(const GumboNode *node, std::vector<MarkdownNode> &out, int depth)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: {
            const QString text = QString::fromUtf8(node->v.text.text);
            // Collapsing happens per text node before appendText() merges neighbours.
            appendText(out, m_collapse ? collapsed(text) : text);
            return;
        }
        case GUMBO_NODE_ELEMENT:
            break;
        default:
            return; // comments, templates, the document itself
        }
        const GumboElement &source = node->v.element;
        const TagRule *rule = ruleFor(source.tag);
        if (rule && rule->kind == Kind::Drop)
            return;
        // Only direct "img" children of a picture are mapped, at the same depth; its other
        // children are dropped.
        if (isPicture(source)) {
            // Only its "img" shows; the "source" choices are for browsers.
            for (unsigned i = 0; i < source.children.length; ++i) {
                const auto *child = static_cast<const GumboNode *>(source.children.data[i]);
                if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_IMG)
                    map(child, out, depth);
            }
            return;
        }
        // Unknown tags and any element at or past the depth limit give way to their children. The
        // children stay at the same depth and are never wrapped in paragraphs at that level.
        if (!rule || depth >= MarkdownParser::kMaxDepth) {
            mapChildren(node, out, depth, false);
            return;
        }
        MarkdownNode element = MarkdownNode::makeElement(QString::fromLatin1(rule->name));
        // Copies an attribute only when present, with its value unchanged.
        auto copy = [&](const char *name) {
            if (const GumboAttribute *attribute = gumbo_get_attribute(&source.attributes, name))
                element.attributes.append({QString::fromLatin1(name), QString::fromUtf8(attribute->value)});
        };
        auto copyAlign = [&] {
            // The value is trimmed and lower-cased, and only three values are kept. For example, "
            // CENTER " gives align "center", while "justify" gives no attribute.
            const QString align = attributeValue(source, "align").trimmed().toLower();
            if (align == u"left" || align == u"center" || align == u"right")
                element.attributes.append({QStringLiteral("align"), align});
        };
        switch (source.tag) {
        case GUMBO_TAG_IMG:
            // An "img" always carries src and alt, empty when the source has none, and never has
            // children.
            element.attributes.append({QStringLiteral("src"), attributeValue(source, "src").trimmed()});
            element.attributes.append({QStringLiteral("alt"), attributeValue(source, "alt")});
            copy("width");
            copy("height");
            out.push_back(std::move(element));
            return;
        case GUMBO_TAG_A:
            // A missing href leaves no attribute, while href="" gives an empty one.
            if (gumbo_get_attribute(&source.attributes, "href"))
                element.attributes.append({QStringLiteral("href"), attributeValue(source, "href").trimmed()});
            copy("title");
            break;
        case GUMBO_TAG_OL:
            element.attributes.append({QStringLiteral("start"), QStringLiteral("1")});
            if (const QString start = attributeValue(source, "start"); !start.isEmpty()) {
                bool ok = false;
                const int number = start.trimmed().toInt(&ok);
                if (ok)
                    element.attributes[0].second = QString::number(number);
            }
            break;
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TD:
            copyAlign();
            break;
        // Markup inside "pre" is flattened to text under a single "code" child, which always ends
        // in a newline. For example, "<pre>a<br>b</pre>" gives code "a\nb\n".
        case GUMBO_TAG_PRE: {
            QString text = textOf(node);
            if (!text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            MarkdownNode code = MarkdownNode::makeElement(QStringLiteral("code"));
            code.children.push_back(MarkdownNode::makeText(text));
            element.children.push_back(std::move(code));
            out.push_back(std::move(element));
            return;
        }
        // Nested elements are flattened to their text. An empty "code" gets no child.
        case GUMBO_TAG_CODE:
        case GUMBO_TAG_TT: {
            const QString text = textOf(node);
            if (!text.isEmpty())
                element.children.push_back(MarkdownNode::makeText(text));
            out.push_back(std::move(element));
            return;
        }
        default:
            break;
        }
        // Only these elements treat their content as a block context, so loose text inside them
        // becomes paragraphs. Text in li, td or p stays inline.
        const bool block = source.tag == GUMBO_TAG_DIV || source.tag == GUMBO_TAG_DETAILS ||
                           source.tag == GUMBO_TAG_BLOCKQUOTE || source.tag == GUMBO_TAG_DD;
        mapChildren(node, element.children, depth + 1, block);
        // Trimming applies only in collapse mode. Inside a Markdown paragraph the spaces at the
        // edges are kept.
        if (m_collapse && isBlock(element))
            trimEnds(element.children);
        out.push_back(std::move(element));
    }

    bool m_collapse;
};

} // namespace

// A cheap scan made without parsing. '<' followed by a letter counts as an opening tag, and "</"
// closes one with a floor of 0. Comments, "<!" and "<?" are ignored. Void tags count as opening
// too, so 1001 "<br>" in a row report too deep.
bool HtmlFragment::isTooDeep(const QByteArray &html)
{
    int open = 0;
    const char *data = html.constData();
    const qsizetype size = html.size();
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (data[i] != '<')
            continue;
        const char next = data[i + 1];
        if (next == '/')
            open = std::max(0, open - 1);
        else if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))
            ++open;
        if (open > kMaxTagNesting)
            return true;
    }
    return false;
}

std::vector<MarkdownNode *> HtmlFragment::append(const QByteArray &html, std::vector<MarkdownNode> &out,
                                                 int depth, bool blockContext)
{
    GumboOptions options = kGumboDefaultOptions;
    // No parse errors are recorded; parsing still runs to the end.
    options.max_errors = 0;
    // The HTML is parsed as the content of a div, so the nodes it holds are the root's children
    // mapped below.
    options.fragment_context = GUMBO_TAG_DIV;
    std::unique_ptr<GumboOutput, OutputDeleter> output(
        gumbo_parse_with_options(&options, html.constData(), size_t(html.size())));
    // If the parse fails, nothing is appended and no chain is returned.
    if (!output || !output->root || output->root->type != GUMBO_NODE_ELEMENT)
        return {};
    Mapper mapper(blockContext);
    const size_t before = out.size();
    mapper.mapChildren(output->root, out, depth, blockContext);
    // Elements are left open only in a block context and only when something was appended. Inline
    // HTML never opens containers for later Markdown.
    if (!blockContext || out.size() == before)
        return {};
    return mapper.openChain(output->root, out);
}

} // namespace quillory
