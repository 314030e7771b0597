// SPDX-License-Identifier: MIT
#include "markdown/markdownparser.h"

#include "base/threadheap.h"
#include "markdown/autolinks.h"
#include "markdown/codehighlighter.h"
#include "markdown/emojishortcodes.h"
#include "markdown/htmlfragment.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm/node.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>

namespace quillory {

namespace {

// GitHub's "autolink" is done by autolinks.h, in less time.
const char *const kExtensions[] = {"table", "strikethrough", "tasklist"};

// cmark-gfm's own allocator, with one addition: the parse makes millions of small
// blocks, and the heap they come from is asked for huge pages (threadheap).
[[noreturn]] void outOfMemory()
{
    std::fputs("quillory: out of memory while parsing\n", stderr);
    std::abort();
}

constexpr size_t kSmallBlock = 64 * 1024; // well below the size glibc maps on its own

void *parseCalloc(size_t count, size_t size)
{
    void *block = std::calloc(count, size);
    if (!block)
        outOfMemory();
    if (size < kSmallBlock && count < kSmallBlock / (size ? size : 1))
        threadheap::adviseHeapOf(block);
    return block;
}

void *parseRealloc(void *old, size_t size)
{
    void *block = std::realloc(old, size);
    if (!block)
        outOfMemory();
    if (size < kSmallBlock)
        threadheap::adviseHeapOf(block);
    return block;
}

cmark_mem kParseMemory = {parseCalloc, parseRealloc, std::free};

struct ParserDeleter
{
    void operator()(cmark_parser *parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter
{
    void operator()(cmark_node *node) const { cmark_node_free(node); }
};
struct IterDeleter
{
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// cmark_node_get_literal, _url and _title give a NUL-terminated copy of the text,
// made (and kept until the node is freed) the first time they are asked, for every
// text node of the document. The text is read where it lies instead, as those
// functions read it: the node layout comes with the library's headers, and its
// version is in the library's soname. As they do, an empty text is "", not null.
QByteArrayView chunkText(const cmark_chunk &chunk)
{
    if (!chunk.data || chunk.len <= 0)
        return QByteArrayView("", 0);
    return QByteArrayView(reinterpret_cast<const char *>(chunk.data), chunk.len);
}

QByteArrayView literalOf(cmark_node *node)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_HTML_BLOCK:
        return chunkText(node->as.literal);
    case CMARK_NODE_CODE_BLOCK:
        return chunkText(node->as.code.literal);
    default: {
        const char *literal = cmark_node_get_literal(node);
        return literal ? QByteArrayView(literal) : QByteArrayView();
    }
    }
}

// For links and images only.
QByteArrayView urlOf(cmark_node *node)
{
    return chunkText(node->as.link.url);
}

QByteArrayView titleOf(cmark_node *node)
{
    return chunkText(node->as.link.title);
}

bool isType(cmark_node *node, const char *typeString)
{
    const char *type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, typeString) == 0;
}

// Plain text of an image description: what HTML puts in "alt".
QString plainText(cmark_node *root)
{
    QString result;
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter.get());
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            result += QString::fromUtf8(literalOf(node));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            result += QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return result;
}

void appendEscaped(QByteArray &out, const char *text)
{
    for (const char *c = text; c && *c; ++c) {
        switch (*c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += *c;
        }
    }
}

bool hasInlineHtml(cmark_node *node)
{
    for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
        if (cmark_node_get_type(child) == CMARK_NODE_HTML_INLINE || hasInlineHtml(child))
            return true;
    }
    return false;
}

// The inline content of a paragraph as HTML, so that tags split over several
// inline nodes ("<kbd>", text, "</kbd>") reach the HTML parser as one piece.
// Footnote references carry `refMark` as their link's title: the HTML parser keeps
// no "id" or "class", and the mark tells them from look-alikes written in the
// document (see markFootnoteRefs).
void inlineHtml(cmark_node *parent, QByteArray &out, const QByteArray &refMark)
{
    for (cmark_node *node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
            appendEscaped(out, cmark_node_get_literal(node));
            break;
        case CMARK_NODE_HTML_INLINE:
            out += cmark_node_get_literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
            out += '\n';
            break;
        case CMARK_NODE_LINEBREAK:
            out += "<br>";
            break;
        case CMARK_NODE_CODE:
            out += "<code>";
            appendEscaped(out, cmark_node_get_literal(node));
            out += "</code>";
            break;
        case CMARK_NODE_EMPH:
            out += "<em>";
            inlineHtml(node, out, refMark);
            out += "</em>";
            break;
        case CMARK_NODE_STRONG:
            out += "<strong>";
            inlineHtml(node, out, refMark);
            out += "</strong>";
            break;
        case CMARK_NODE_LINK:
            out += "<a href=\"";
            appendEscaped(out, cmark_node_get_url(node));
            out += '"';
            if (const char *title = cmark_node_get_title(node); title && *title) {
                out += " title=\"";
                appendEscaped(out, title);
                out += '"';
            }
            out += '>';
            inlineHtml(node, out, refMark);
            out += "</a>";
            break;
        case CMARK_NODE_IMAGE:
            out += "<img src=\"";
            appendEscaped(out, cmark_node_get_url(node));
            out += "\" alt=\"";
            appendEscaped(out, plainText(node).toUtf8().constData());
            out += "\">";
            break;
        case CMARK_NODE_FOOTNOTE_REFERENCE: {
            const QByteArray number = cmark_node_get_literal(node);
            out += "<sup><a href=\"#fn-" + number + "\" title=\"" + refMark + "\">" + number + "</a></sup>";
            break;
        }
        default:
            if (isType(node, "strikethrough")) {
                out += "<del>";
                inlineHtml(node, out, refMark);
                out += "</del>";
            } else if (cmark_node_first_child(node)) {
                inlineHtml(node, out, refMark);
            } else {
                appendEscaped(out, cmark_node_get_literal(node));
            }
        }
    }
}

// Gives the footnote references that came through the HTML parser (their link's
// title is `refMark`) the "id" and "class" a reference made from Markdown has.
void markFootnoteRefs(std::vector<MarkdownNode> &nodes, const QString &refMark, MarkdownNode *parent)
{
    for (MarkdownNode &node : nodes) {
        if (!node.isElement())
            continue;
        if (node.tag == u"a") {
            for (auto &[name, value] : node.attributes) {
                if (name != u"title" || value != refMark)
                    continue;
                name = QStringLiteral("id");
                value = QStringLiteral("fnref-") + node.textContent();
                if (parent && parent->is(QLatin1String("sup")) && parent->attributes.isEmpty())
                    parent->attributes.append({QStringLiteral("class"), QStringLiteral("footnote-ref")});
                break;
            }
        }
        markFootnoteRefs(node.children, refMark, &node);
    }
}

// GitHub's alert kinds: the marker's word and the title shown.
const char *alertTitle(const QString &kind)
{
    if (kind == u"note")
        return "Note";
    if (kind == u"tip")
        return "Tip";
    if (kind == u"important")
        return "Important";
    if (kind == u"warning")
        return "Warning";
    if (kind == u"caution")
        return "Caution";
    return nullptr;
}

// A quote whose first line is "[!NOTE]" (or another kind) becomes an alert:
// "div" with class "markdown-alert markdown-alert-<kind>", its first child a "p"
// with class "markdown-alert-title" holding the title word.
void makeAlert(MarkdownNode &quote)
{
    if (quote.children.empty() || !quote.children.front().is(QLatin1String("p")))
        return;
    MarkdownNode &first = quote.children.front();
    if (first.children.empty() || !first.children.front().isText())
        return;
    QString &text = first.children.front().text;
    if (!text.startsWith(QLatin1String("[!")))
        return;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return;
    const QString kind = text.mid(2, close - 2).toLower();
    const char *title = alertTitle(kind);
    if (!title)
        return;
    qsizetype rest = close + 1;
    while (rest < text.size() && (text[rest] == QLatin1Char(' ') || text[rest] == QLatin1Char('\t')))
        ++rest;
    const bool lineEnds = rest == text.size()
                              ? (first.children.size() == 1 || first.children[1].is(QLatin1String("br")))
                              : text[rest] == QLatin1Char('\n');
    if (!lineEnds)
        return;
    text.remove(0, rest < text.size() ? rest + 1 : rest);
    if (text.isEmpty())
        first.children.erase(first.children.begin());
    if (!first.children.empty() && first.children.front().is(QLatin1String("br")))
        first.children.erase(first.children.begin());
    if (first.children.empty())
        quote.children.erase(quote.children.begin());
    quote.tag = QStringLiteral("div");
    quote.attributes = {{QStringLiteral("class"), QStringLiteral("markdown-alert markdown-alert-") + kind}};
    MarkdownNode heading = MarkdownNode::makeElement(QStringLiteral("p"));
    heading.attributes.append({QStringLiteral("class"), QStringLiteral("markdown-alert-title")});
    heading.children.push_back(MarkdownNode::makeText(QString::fromLatin1(title)));
    quote.children.insert(quote.children.begin(), std::move(heading));
}

// What GitHub adds to a finished node: emoji for shortcodes outside code, alerts,
// and (unless they are left to the reader) coloured code blocks.
void finish(MarkdownNode &node, MarkdownParser::CodeColours colours)
{
    if (node.isText()) {
        EmojiShortcodes::replace(node.text);
        return;
    }
    // The tree is kept for as long as the document is shown: no room to spare.
    if (node.children.capacity() != node.children.size())
        node.children.shrink_to_fit();
    static const MarkdownTag preTag(QStringLiteral("pre"));
    static const MarkdownTag codeTag(QStringLiteral("code"));
    static const MarkdownTag quoteTag(QStringLiteral("blockquote"));
    if (node.tag == preTag) {
        if (node.children.size() == 1 && node.children.front().is(QLatin1String("code"))) {
            MarkdownNode &code = node.children.front();
            const QString language = code.attribute(QStringLiteral("class")).mid(9);
            if (colours == MarkdownParser::CodeColours::Now && !language.isEmpty() &&
                code.children.size() == 1 && code.children.front().isText()) {
                std::vector<MarkdownNode> pieces =
                    CodeHighlighter::highlight(language, code.children.front().text);
                if (!pieces.empty()) {
                    pieces.shrink_to_fit();
                    code.children = std::move(pieces);
                }
            }
        }
        return;
    }
    if (node.tag == codeTag)
        return;
    if (node.tag == quoteTag)
        makeAlert(node);
    for (MarkdownNode &child : node.children)
        finish(child, colours);
}

class TreeBuilder
{
public:
    explicit TreeBuilder(MarkdownParser::CodeColours colours) : m_colours(colours) {}

    // Hands the top-level nodes to `sink` as they are finished; false when the sink
    // stopped it.
    bool build(cmark_node *document, const MarkdownParser::Sink &sink)
    {
        MarkdownNode root = MarkdownNode::makeElement(QStringLiteral("#document"));
        m_stack.clear();
        m_stack.push_back({&root, document, 0});
        m_depth = 0;

        std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document));
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node *node = cmark_iter_get_node(iter.get());
            if (node == document)
                continue;
            if (event == CMARK_EVENT_ENTER) {
                if (m_stack.size() == 1) {
                    flushText();
                    if (!handOver(root.children, sink))
                        return false;
                    // The top-level node before is made: its cmark nodes go, so the
                    // two trees of a long document never exist whole side by side.
                    if (cmark_node *done = cmark_node_previous(node))
                        cmark_node_free(done);
                }
                enter(node, iter.get());
            } else if (event == CMARK_EVENT_EXIT) {
                close(node);
            }
        }
        flushText();
        if (!m_footnotes.children.empty()) {
            addBackLinks();
            MarkdownNode section = MarkdownNode::makeElement(QStringLiteral("section"));
            section.attributes.append({QStringLiteral("class"), QStringLiteral("footnotes")});
            section.children.push_back(std::move(m_footnotes));
            root.children.push_back(std::move(section));
        }
        for (MarkdownNode &node : root.children)
            finish(node, m_colours);
        return sink(std::move(root.children), true);
    }

private:
    // One open element (or pass-through) and the cmark node that opened it. A node
    // may open several entries (a table's head row opens "thead" and "tr"); its
    // exit closes all of them. A pass-through entry (a tight item's paragraph, a
    // node past the depth limit) sends its children to the nearest open element.
    struct Open
    {
        MarkdownNode *target;
        cmark_node *owner;
        int levels;        // element levels this entry adds to the depth; 0 for a pass-through
        bool html = false; // an HTML element a later HTML block closes
    };

    MarkdownNode &target() { return *m_stack.back().target; }
    // The children of the open element, for anything but text: text gathered for
    // them goes in first.
    std::vector<MarkdownNode> &children()
    {
        flushText();
        return target().children;
    }

    // Between two top-level nodes: everything built so far is finished, except a
    // last text node, which the next raw HTML block may still extend.
    bool handOver(std::vector<MarkdownNode> &nodes, const MarkdownParser::Sink &sink) const
    {
        const size_t finished = nodes.size() - ((!nodes.empty() && nodes.back().isText()) ? 1 : 0);
        if (finished == 0)
            return true;
        std::vector<MarkdownNode> batch;
        if (finished == nodes.size()) {
            batch.swap(nodes);
        } else {
            batch.reserve(finished);
            std::move(nodes.begin(), nodes.begin() + qsizetype(finished), std::back_inserter(batch));
            nodes.erase(nodes.begin(), nodes.begin() + qsizetype(finished));
        }
        for (MarkdownNode &node : batch)
            finish(node, m_colours);
        return sink(std::move(batch), false);
    }

    void close(cmark_node *node)
    {
        flushText();
        while (m_stack.size() > 1 && m_stack.back().owner == node) {
            m_depth -= m_stack.back().levels;
            m_stack.pop_back();
        }
    }

    // Adjacent text becomes one text node. cmark gives a paragraph's lines, and
    // the pieces around an entity or a backslash, as nodes of their own: their text
    // is gathered in m_text and becomes one string, exactly its size, when anything
    // else is added or the element closes (flushText).
    void appendText(QStringView text)
    {
        if (text.isEmpty())
            return;
        startText();
        m_text.append(text);
    }

    void appendUtf8(QByteArrayView utf8)
    {
        if (utf8.isEmpty())
            return;
        startText();
        // No UTF-8 sequence gives more UTF-16 units than it has bytes.
        const qsizetype before = m_text.size();
        m_text.resize(before + utf8.size());
        const QChar *end = m_utf8.appendToBuffer(m_text.data() + before, utf8);
        m_text.resize(end - m_text.constData());
    }

    void startText()
    {
        std::vector<MarkdownNode> *owner = &target().children;
        if (m_textOwner == owner)
            return;
        flushText();
        m_textOwner = owner;
        // Text already there (from raw HTML, or before a pass-through paragraph
        // closed) is carried on.
        m_textExtends = !owner->empty() && owner->back().isText();
        if (m_textExtends)
            m_text = owner->back().text;
    }

    void flushText()
    {
        if (!m_textOwner)
            return;
        QString text(m_text.constData(), m_text.size());
        if (m_textExtends)
            m_textOwner->back().text = std::move(text);
        else
            m_textOwner->push_back(MarkdownNode::makeText(std::move(text)));
        m_textOwner = nullptr;
        if (m_text.capacity() > kKeptTextCapacity)
            m_text = QString();
        else
            m_text.resize(0);
    }

    // Opens an element for a container node; its children go into it until the
    // node's exit event. Past the depth limit the element is dropped and its
    // content goes to the nearest open element, which keeps every consumer's
    // recursion bounded.
    void openElement(cmark_node *owner, MarkdownNode element)
    {
        if (m_depth >= MarkdownParser::kMaxDepth) {
            openTransparent(owner);
            return;
        }
        auto &children = this->children();
        children.push_back(std::move(element));
        m_stack.push_back({&children.back(), owner, 1});
        ++m_depth;
    }

    void openTransparent(cmark_node *owner) { m_stack.push_back({m_stack.back().target, owner, 0}); }

    // How many element levels a finished element adds (a footnote reference is
    // "sup" holding "a": two).
    static int height(const MarkdownNode &node)
    {
        int below = 0;
        for (const auto &child : node.children) {
            if (child.isElement())
                below = std::max(below, height(child));
        }
        return 1 + below;
    }

    // Leaf elements get no exit event from cmark's iterator.
    void appendLeaf(MarkdownNode element)
    {
        if (m_depth + height(element) > MarkdownParser::kMaxDepth) {
            appendText(element.textContent());
            return;
        }
        children().push_back(std::move(element));
    }

    // Tags are string literals: each one is looked up once.
    static MarkdownNode element(const char *tag)
    {
        thread_local std::unordered_map<const char *, MarkdownTag> tags;
        auto it = tags.find(tag);
        if (it == tags.end())
            it = tags.emplace(tag, MarkdownTag(QString::fromLatin1(tag))).first;
        return MarkdownNode::makeElement(it->second);
    }

    static MarkdownNode withText(const char *tag, const QString &text)
    {
        MarkdownNode node = element(tag);
        if (!text.isEmpty())
            node.children.push_back(MarkdownNode::makeText(text));
        return node;
    }

    static MarkdownNode checkbox(bool checked)
    {
        MarkdownNode box = element("input");
        box.attributes.append({QStringLiteral("type"), QStringLiteral("checkbox")});
        if (checked)
            box.attributes.append({QStringLiteral("checked"), QString()});
        box.attributes.append({QStringLiteral("disabled"), QString()});
        return box;
    }

    static bool inTightItem(cmark_node *paragraph)
    {
        cmark_node *parent = cmark_node_parent(paragraph);
        if (!parent || cmark_node_get_type(parent) != CMARK_NODE_ITEM)
            return false;
        cmark_node *list = cmark_node_parent(parent);
        return list && cmark_node_get_list_tight(list);
    }

    void enter(cmark_node *node, cmark_iter *iter)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
        case CMARK_NODE_BLOCK_QUOTE:
            openElement(node, element("blockquote"));
            return;
        case CMARK_NODE_LIST: {
            if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST) {
                MarkdownNode list = element("ol");
                list.attributes.append(
                    {QStringLiteral("start"), QString::number(cmark_node_get_list_start(node))});
                openElement(node, std::move(list));
            } else {
                openElement(node, element("ul"));
            }
            return;
        }
        case CMARK_NODE_ITEM: {
            openElement(node, element("li"));
            if (isType(node, "tasklist")) {
                const bool checked = cmark_gfm_extensions_get_tasklist_item_checked(node);
                cmark_node *first = cmark_node_first_child(node);
                if (first && cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH && !inTightItem(first))
                    m_pendingCheckbox = checked ? 1 : 0;
                else
                    appendLeaf(checkbox(checked));
            }
            return;
        }
        case CMARK_NODE_CODE_BLOCK: {
            MarkdownNode code = withText("code", QString::fromUtf8(literalOf(node)));
            const QString info = fromUtf8(cmark_node_get_fence_info(node)).trimmed();
            if (!info.isEmpty()) {
                const QString language = info.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
                code.attributes.append({QStringLiteral("class"), QStringLiteral("language-") + language});
            }
            MarkdownNode pre = element("pre");
            pre.children.push_back(std::move(code));
            appendLeaf(std::move(pre));
            return;
        }
        case CMARK_NODE_HTML_BLOCK:
            appendHtmlBlock(node);
            return;
        case CMARK_NODE_HTML_INLINE:
            // Only where a paragraph's HTML could not be taken as a whole.
            appendUtf8(literalOf(node));
            return;
        case CMARK_NODE_PARAGRAPH:
            if (inTightItem(node))
                openTransparent(node);
            else
                openElement(node, element("p"));
            if (m_pendingCheckbox >= 0) {
                appendLeaf(checkbox(m_pendingCheckbox == 1));
                m_pendingCheckbox = -1;
            }
            takeInlines(node, iter);
            return;
        case CMARK_NODE_HEADING: {
            static const char *const headings[] = {"h1", "h2", "h3", "h4", "h5", "h6"};
            const int level = qBound(1, cmark_node_get_heading_level(node), 6);
            openElement(node, element(headings[level - 1]));
            takeInlines(node, iter);
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            appendLeaf(element("hr"));
            return;
        case CMARK_NODE_FOOTNOTE_DEFINITION: {
            // Definitions come last, in number order; they are gathered into one
            // list that follows the body.
            MarkdownNode item = element("li");
            item.attributes.append(
                {QStringLiteral("id"), QStringLiteral("fn-%1").arg(m_footnotes.children.size() + 1)});
            flushText();
            m_footnotes.children.push_back(std::move(item));
            // The item ends up under "section" and "ol": three levels, not one.
            m_stack.push_back({&m_footnotes.children.back(), node, 3});
            m_depth += 3;
            return;
        }
        case CMARK_NODE_TEXT:
            appendUtf8(literalOf(node));
            return;
        case CMARK_NODE_SOFTBREAK:
            appendText(u"\n");
            return;
        case CMARK_NODE_LINEBREAK:
            appendLeaf(element("br"));
            return;
        case CMARK_NODE_CODE:
            appendLeaf(withText("code", QString::fromUtf8(literalOf(node))));
            return;
        case CMARK_NODE_EMPH:
            openElement(node, element("em"));
            return;
        case CMARK_NODE_STRONG:
            openElement(node, element("strong"));
            return;
        case CMARK_NODE_LINK: {
            MarkdownNode link = element("a");
            link.attributes.append({QStringLiteral("href"), QString::fromUtf8(urlOf(node))});
            const QString title = QString::fromUtf8(titleOf(node));
            if (!title.isEmpty())
                link.attributes.append({QStringLiteral("title"), title});
            openElement(node, std::move(link));
            return;
        }
        case CMARK_NODE_IMAGE: {
            MarkdownNode image = element("img");
            image.attributes.append({QStringLiteral("src"), QString::fromUtf8(urlOf(node))});
            const QString alt = plainText(node);
            image.attributes.append({QStringLiteral("alt"), alt});
            const QString title = QString::fromUtf8(titleOf(node));
            if (!title.isEmpty())
                image.attributes.append({QStringLiteral("title"), title});
            if (m_depth >= MarkdownParser::kMaxDepth)
                appendText(alt);
            else
                children().push_back(std::move(image));
            // The description became "alt": skip its nodes.
            cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
            return;
        }
        case CMARK_NODE_FOOTNOTE_REFERENCE: {
            const QString number = fromUtf8(cmark_node_get_literal(node));
            MarkdownNode link = withText("a", number);
            link.attributes.append({QStringLiteral("href"), QStringLiteral("#fn-") + number});
            link.attributes.append({QStringLiteral("id"), QStringLiteral("fnref-") + number});
            MarkdownNode sup = element("sup");
            sup.attributes.append({QStringLiteral("class"), QStringLiteral("footnote-ref")});
            sup.children.push_back(std::move(link));
            appendLeaf(std::move(sup));
            return;
        }
        default:
            break;
        }

        // Nodes of the extensions.
        if (isType(node, "table")) {
            m_alignments.clear();
            const uint16_t columns = cmark_gfm_extensions_get_table_columns(node);
            const uint8_t *alignments = cmark_gfm_extensions_get_table_alignments(node);
            for (uint16_t i = 0; alignments && i < columns; ++i)
                m_alignments.push_back(alignments[i]);
            m_table = node;
            m_tableHasBody = false;
            openElement(node, element("table"));
            return;
        }
        if (isType(node, "table_header")) {
            openElement(node, element("thead"));
            openRow(node, true);
            return;
        }
        if (isType(node, "table_row")) {
            if (!m_tableHasBody && cmark_node_parent(node) == m_table) {
                // The body opens with its first row and closes with the table.
                m_tableHasBody = true;
                openElement(m_table, element("tbody"));
            }
            openRow(node, false);
            return;
        }
        if (isType(node, "table_cell")) {
            MarkdownNode cell = element(m_inHeaderRow ? "th" : "td");
            if (m_cellIndex < m_alignments.size()) {
                // One string for each, shared by every cell.
                static const QString left = QStringLiteral("left");
                static const QString center = QStringLiteral("center");
                static const QString right = QStringLiteral("right");
                const QString *align = nullptr;
                switch (m_alignments[m_cellIndex]) {
                case 'l':
                    align = &left;
                    break;
                case 'c':
                    align = &center;
                    break;
                case 'r':
                    align = &right;
                    break;
                default:
                    break;
                }
                if (align)
                    cell.attributes.append({QStringLiteral("align"), *align});
            }
            ++m_cellIndex;
            openElement(node, std::move(cell));
            takeInlines(node, iter);
            return;
        }
        if (isType(node, "strikethrough")) {
            openElement(node, element("del"));
            return;
        }
        // Anything else keeps its content in the surrounding element.
        if (cmark_node_first_child(node)) {
            openTransparent(node);
        } else {
            appendUtf8(literalOf(node));
        }
    }

    // The inline content of a paragraph, heading or table cell: bare addresses in
    // it become links first.
    void takeInlines(cmark_node *node, cmark_iter *iter)
    {
        autolinks::linkBareAddresses(node);
        takeInlineHtml(node, iter);
    }

    // Inline content holding HTML is parsed as one piece of HTML (a tag may open in
    // one inline node and close in another); the node's children are then skipped.
    void takeInlineHtml(cmark_node *node, cmark_iter *iter)
    {
        if (!hasInlineHtml(node))
            return;
        if (m_refMark.isEmpty()) {
            // Unguessable, so no text in the document can pass for it.
            m_refMark = QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                        QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        }
        QByteArray html;
        inlineHtml(node, html, m_refMark);
        if (HtmlFragment::isTooDeep(html))
            return;
        std::vector<MarkdownNode> nodes;
        HtmlFragment::append(html, nodes, m_depth, false);
        markFootnoteRefs(nodes, QString::fromLatin1(m_refMark), nullptr);
        for (MarkdownNode &child : nodes) {
            if (child.isText())
                appendText(child.text);
            else
                children().push_back(std::move(child));
        }
        close(node);
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
    }

    // An HTML block: first the end tags of elements earlier blocks left open (the
    // Markdown between them went inside), then the rest as HTML. Elements this
    // block leaves open take the Markdown that follows, up to the block that
    // closes them or the end of the enclosing container.
    void appendHtmlBlock(cmark_node *node)
    {
        QByteArray html = literalOf(node).toByteArray();
        flushText();
        while (m_stack.back().html) {
            const QByteArray trimmed = html.trimmed();
            const QByteArray endTag = "</" + m_stack.back().target->tag.name().toLatin1();
            if (!trimmed.toLower().startsWith(endTag))
                break;
            const qsizetype end = trimmed.indexOf('>');
            if (end < 0)
                break;
            html = trimmed.mid(end + 1);
            m_depth -= m_stack.back().levels;
            m_stack.pop_back();
        }
        // The block's own line end is no content of its last element.
        while (!html.isEmpty() && (html.back() == '\n' || html.back() == '\r' || html.back() == ' '))
            html.chop(1);
        if (HtmlFragment::isTooDeep(html)) {
            appendText(QString::fromUtf8(html));
            return;
        }
        const std::vector<MarkdownNode *> open = HtmlFragment::append(html, children(), m_depth, true);
        cmark_node *owner = cmark_node_parent(node);
        for (MarkdownNode *element : open) {
            m_stack.push_back({element, owner, 1, true});
            ++m_depth;
        }
    }

    // Each footnote ends with a link back to its (first) reference, "↩", in its
    // last paragraph or in one of its own.
    void addBackLinks()
    {
        for (size_t i = 0; i < m_footnotes.children.size(); ++i) {
            MarkdownNode back = MarkdownNode::makeElement(QStringLiteral("a"));
            back.attributes.append({QStringLiteral("href"), QStringLiteral("#fnref-%1").arg(i + 1)});
            back.attributes.append({QStringLiteral("class"), QStringLiteral("footnote-backref")});
            back.children.push_back(MarkdownNode::makeText(QString(QChar(0x21A9))));
            MarkdownNode &item = m_footnotes.children[i];
            if (!item.children.empty() && item.children.back().is(QLatin1String("p"))) {
                std::vector<MarkdownNode> &inlines = item.children.back().children;
                if (!inlines.empty() && inlines.back().isText())
                    inlines.back().text += QLatin1Char(' ');
                else
                    inlines.push_back(MarkdownNode::makeText(QStringLiteral(" ")));
                inlines.push_back(std::move(back));
            } else {
                MarkdownNode paragraph = MarkdownNode::makeElement(QStringLiteral("p"));
                paragraph.children.push_back(std::move(back));
                item.children.push_back(std::move(paragraph));
            }
        }
    }

    void openRow(cmark_node *owner, bool header)
    {
        m_inHeaderRow = header;
        m_cellIndex = 0;
        openElement(owner, element("tr"));
    }

    static constexpr qsizetype kKeptTextCapacity = 64 * 1024;

    MarkdownParser::CodeColours m_colours;
    std::vector<Open> m_stack;
    QString m_text;
    std::vector<MarkdownNode> *m_textOwner = nullptr;
    bool m_textExtends = false;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    QByteArray m_refMark;
    MarkdownNode m_footnotes = MarkdownNode::makeElement(QStringLiteral("ol"));
    std::vector<uint8_t> m_alignments;
    cmark_node *m_table = nullptr;
    size_t m_cellIndex = 0;
    bool m_inHeaderRow = false;
    bool m_tableHasBody = false;
    int m_pendingCheckbox = -1;
    int m_depth = 0;
};

// The table extension pads every short row to the header's column count, so a
// delimiter row of thousands of columns over thousands of one-cell rows turns a
// few kilobytes into millions of cells. A table whose padded size is far beyond
// what its text could hold is not treated as a table: a backslash before its
// delimiter row leaves that row as plain text (the backslash escapes the first
// "|" or "-" and does not show).
QByteArray defuseAmplifiedTables(const QByteArray &input)
{
    constexpr qsizetype kMinCells = 100000;
    QByteArray output;
    qsizetype lineStart = 0;
    const qsizetype size = input.size();
    const char *data = input.constData();
    auto lineEnd = [&](qsizetype from) {
        const char *newline = static_cast<const char *>(std::memchr(data + from, '\n', size_t(size - from)));
        return newline ? qsizetype(newline - data) : size;
    };
    qsizetype copied = 0;
    while (lineStart < size) {
        const qsizetype end = lineEnd(lineStart);
        // Skip container prefixes: indentation and block-quote markers.
        qsizetype pos = lineStart;
        while (pos < end && (data[pos] == ' ' || data[pos] == '\t' || data[pos] == '>'))
            ++pos;
        qsizetype columns = 0;
        bool delimiterRow = pos < end;
        bool pipe = false;
        bool inDashes = false;
        for (qsizetype i = pos; i < end && delimiterRow; ++i) {
            const char c = data[i];
            if (c == '-') {
                if (!inDashes)
                    ++columns;
                inDashes = true;
                continue;
            }
            inDashes = false;
            if (c == '|')
                pipe = true;
            else if (c != ':' && c != ' ' && c != '\t' && c != '\r')
                delimiterRow = false;
        }
        if (delimiterRow && pipe && columns > 1) {
            // Rows continue to the first blank line.
            qsizetype rows = 0;
            qsizetype rowsEnd = end;
            while (rowsEnd < size && rows * columns <= kMinCells) {
                const qsizetype next = lineEnd(rowsEnd + 1);
                bool blank = true;
                for (qsizetype i = rowsEnd + 1; i < next && blank; ++i)
                    blank = data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '>';
                if (blank)
                    break;
                ++rows;
                rowsEnd = next;
            }
            if (rows * columns > kMinCells && rows * columns > 2 * (rowsEnd - lineStart)) {
                output.append(data + copied, pos - copied);
                output.append('\\');
                copied = pos;
            }
        }
        lineStart = end + 1;
    }
    if (copied == 0)
        return input;
    output.append(data + copied, size - copied);
    return output;
}

} // namespace

std::vector<MarkdownNode> MarkdownParser::parse(const QString &markdown)
{
    return parse(markdown.toUtf8());
}

std::vector<MarkdownNode> MarkdownParser::parse(const QByteArray &utf8)
{
    std::vector<MarkdownNode> nodes;
    parse(utf8, [&nodes](std::vector<MarkdownNode> &&finished, bool) {
        if (nodes.empty())
            nodes.swap(finished);
        else
            std::move(finished.begin(), finished.end(), std::back_inserter(nodes));
        return true;
    });
    return nodes;
}

void MarkdownParser::parse(const QByteArray &utf8, const Sink &sink, CodeColours colours)
{
    cmark_gfm_core_extensions_ensure_registered();
    // With footnotes on, cmark-gfm walks the whole finished tree twice looking for
    // them: a text with no "[^" has none.
    const int footnotes = utf8.contains("[^") ? CMARK_OPT_FOOTNOTES : 0;
    const int options = footnotes | CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new_with_mem(options, &kParseMemory));
    for (const char *name : kExtensions) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
    cmark_parser_attach_syntax_extension(parser.get(), autolinks::schemeExtension());
    const QByteArray text = defuseAmplifiedTables(utf8);
    cmark_parser_feed(parser.get(), text.constData(), size_t(text.size()));
    std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    parser.reset();
    if (!document) {
        sink({}, true);
        return;
    }
    TreeBuilder builder(colours);
    builder.build(document.get(), sink);
}

} // namespace quillory
