// SPDX-License-Identifier: MIT
#include "markdown/markdowndocument.h"
#include "markdown/markdownparser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

// Compact form of a tree: elements as tag{attr=value}(children), text as "text".
QString dump(const std::vector<MarkdownNode> &nodes);

// Text nodes print in double quotes with newlines written as \n, so multi-line text fits on one
// line of an expected string; quotes inside the text are not escaped. Elements print as the tag,
// then {name=value,...} in attribute order if there are any, then (children) if there are any. For
// example, a link to a.md with text t prints as a{href=a.md}("t").
QString dumpNode(const MarkdownNode &node)
{
    if (node.isText()) {
        QString text = node.text;
        text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    // The tag converts to its name as a QString.
    QString result = node.tag;
    if (!node.attributes.isEmpty()) {
        QStringList parts;
        for (const auto &[name, value] : node.attributes)
            parts << name + QLatin1Char('=') + value;
        result += QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    if (!node.children.empty())
        result += QLatin1Char('(') + dump(node.children) + QLatin1Char(')');
    return result;
}

// Siblings are joined by single spaces; an empty vector gives an empty string, which is what the
// "empty" row expects.
QString dump(const std::vector<MarkdownNode> &nodes)
{
    QStringList parts;
    for (const auto &node : nodes)
        parts << dumpNode(node);
    return parts.join(QLatin1Char(' '));
}

// Every node of a document parsed in the background, once the parse has ended.
std::vector<MarkdownNode> parsedInBackground(const QString &markdown)
{
    // Blocks on fetch until the document reports the parse complete, then moves every node out so
    // it can be compared with the synchronous parse.
    const auto document = MarkdownDocument::parseInBackground(markdown);
    while (!document->isComplete())
        document->fetch(MarkdownDocument::kWaitForever);
    std::vector<MarkdownNode> nodes;
    for (auto &node : document->takeNodes())
        nodes.push_back(std::move(node));
    return nodes;
}

// Whether a link is shaped as an address linked where it stands: its text is its
// address (one with a scheme), perhaps without "http://" or "mailto:".
bool isBareAddress(const QString &href, const QString &text)
{
    static const QRegularExpression scheme(u"^(https?://|ftp://|mailto:|xmpp:)"_qs,
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme.match(href).hasMatch() &&
           (href == text || href == "http://"_L1 + text || href == "mailto:"_L1 + text);
}

// The addresses of a tree's links that are shaped so, in order.
void collectBareAddresses(const std::vector<MarkdownNode> &nodes, QStringList &hrefs)
{
    // Walks the tree depth-first in document order, so the list order can be compared with the
    // reference's.
    for (const MarkdownNode &node : nodes) {
        // The link text comes from textContent(), so text inside emphasis within the link counts
        // as well.
        if (node.is("a"_L1) && isBareAddress(node.attribute(u"href"_qs), node.textContent()))
            hrefs << node.attribute(u"href"_qs);
        collectBareAddresses(node.children, hrefs);
    }
}

// Runs MarkdownParser on the bytes and collects its bare-address links.
QStringList bareAddresses(const QByteArray &markdown)
{
    QStringList found;
    collectBareAddresses(MarkdownParser::parse(markdown), found);
    return found;
}

// The same, as cmark-gfm's own "autolink" extension links them: what the parser's
// own linking of bare addresses is checked against.
QStringList referenceBareAddresses(const QByteArray &markdown)
{
    // The core extensions must be registered before cmark_find_syntax_extension can find them by
    // name.
    cmark_gfm_core_extensions_ensure_registered();
    // Footnotes enabled, raw HTML kept (UNSAFE), and UTF-8 validated, with the same four
    // extensions attached next.
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8);
    for (const char *name : {"table", "strikethrough", "tasklist", "autolink"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, markdown.constData(), size_t(markdown.size()));
    cmark_node *document = cmark_parser_finish(parser);
    QStringList found;
    cmark_iter *iter = cmark_iter_new(document);
    cmark_event_type event;
    // The iterator reports an enter and an exit event for each container node; only enter events
    // are acted on.
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER)
            continue;
        if (cmark_node_get_type(node) == CMARK_NODE_IMAGE) {
            // Jumping to the image's exit skips its description, so links written inside an
            // image's text are never counted.
            cmark_iter_reset(iter, node, CMARK_EVENT_EXIT); // a description is only "alt"
        } else if (cmark_node_get_type(node) == CMARK_NODE_LINK) {
            QString text;
            // Only the link's direct text children are joined into its text.
            for (cmark_node *child = cmark_node_first_child(node); child; child = cmark_node_next(child)) {
                if (cmark_node_get_type(child) == CMARK_NODE_TEXT)
                    text += QString::fromUtf8(cmark_node_get_literal(child));
            }
            const QString href = QString::fromUtf8(cmark_node_get_url(node));
            if (isBareAddress(href, text))
                found << href;
        }
    }
    // Frees the iterator, the tree and the parser in the reverse order of their creation.
    cmark_iter_free(iter);
    cmark_node_free(document);
    cmark_parser_free(parser);
    return found;
}

// The Markdown of every example in a file of the GitHub-flavoured spec.
QList<QByteArray> specExamples(const QString &path)
{
    QFile file(path);
    // A missing file gives no examples, which the caller's QVERIFY then reports.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> examples;
    // An example starts at a line of 32 backticks followed by " example" and its Markdown ends at
    // a line that is just ".", so the HTML half after that line is never collected.
    const QByteArray fence = QByteArray(32, '`');
    QByteArray current;
    bool inExample = false;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(fence + " example")) {
            inExample = true;
            current.clear();
        } else if (inExample && line == ".") {
            // The spec file shows tabs as "→"; they are turned back into tabs before the example
            // is kept.
            current.replace("\u2192", "\t");
            examples << current;
            inExample = false;
        } else if (inExample) {
            // Lines are re-joined with the newline that split() removed.
            current += line + '\n';
        }
    }
    return examples;
}

// Counts how deeply elements nest; text nodes add nothing. For example, ul(li("a")) gives 2, and
// an empty tree gives the starting depth of 0.
int maxDepth(const std::vector<MarkdownNode> &nodes, int depth = 0)
{
    int deepest = depth;
    for (const auto &node : nodes) {
        if (node.isElement())
            deepest = std::max(deepest, maxDepth(node.children, depth + 1));
    }
    return deepest;
}

} // namespace

class TestMarkdownParser : public QObject
{
    Q_OBJECT
private slots:
    // Where a long document's opening part may end: after a blank line, outside
    // fenced code, before a line that is not indented.
    void openingPartEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("atLeast");
        QTest::addColumn<int>("expected");
        // Offsets are where the next part would begin. In "one\n\ntwo\n", the "t" at offset 5
        // follows the blank line, and atLeast 1 allows it.
        QTest::newRow("after a paragraph") << u"one\n\ntwo\n"_s << 1 << 5;
        // In "a\n\nb\n\nc\n", the first candidate, "b" at 3, lies below atLeast 4, so the next
        // one, "c" at 6, is taken.
        QTest::newRow("not before atLeast") << u"a\n\nb\n\nc\n"_s << 4 << 6;
        QTest::newRow("no blank line") << u"a\nb\nc\n"_s << 0 << -1;
        // The blank line inside the fence is skipped; the first break after the closing fence puts
        // "c" at offset 14.
        QTest::newRow("inside a fence") << u"```\na\n\nb\n```\n\nc\n"_s << 1 << 14;
        // Backticks do not close a tilde fence, so the part can only end after "~~~", at "y" (16).
        QTest::newRow("tilde fence, backticks inside") << u"~~~\n```\n\nx\n~~~\n\ny\n"_s << 1 << 16;
        // The closing fence may be longer than the opening one: "`````" closes "```", and "y" at
        // 14 starts the next part.
        QTest::newRow("a longer closing fence closes") << u"```\n\nx\n`````\n\ny\n"_s << 1 << 14;
        // The blank line before the four-space "more" is no end, since "more" continues the list
        // item; "next" at 15 is taken.
        QTest::newRow("indented continuation") << u"- a\n\n    more\n\nnext\n"_s << 1 << 15;
        // A tab counts as indentation the same way, giving "next" at 12.
        QTest::newRow("tab continuation") << u"- a\n\n\tmore\n\nnext\n"_s << 1 << 12;
        // A line holding only spaces counts as blank, so "b" at 5 qualifies.
        QTest::newRow("blank lines with spaces") << u"a\n  \nb\n"_s << 1 << 5;
        // A part would take in a whole long line (a picture given inline, say).
        QTest::newRow("not after atMost") << u"a\n"_s + QString(100, u'x') + u"\n\nb\n"_s << 1 << -1;
    }
    void openingPartEnd()
    {
        QFETCH(QString, text);
        QFETCH(int, atLeast);
        QFETCH(int, expected);
        // Every row uses 64 as the upper limit.
        QCOMPARE(MarkdownDocument::openingPartEnd(text, atLeast, 64), qsizetype(expected));
    }

    void tree_data()
    {
        // Each row pairs Markdown with the expected tree written in dump()'s form.
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        // Empty input yields no nodes at all.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("headings") << u"# One\n## Two\n###### Six"_qs
                                  << u"h1(\"One\") h2(\"Two\") h6(\"Six\")"_qs;
        // A soft line break stays inside the text as a newline.
        QTest::newRow("soft break kept") << u"first\nsecond"_qs << u"p(\"first\\nsecond\")"_qs;
        // Two trailing spaces make a br element between two text nodes.
        QTest::newRow("hard break") << u"first  \nsecond"_qs << u"p(\"first\" br \"second\")"_qs;
        QTest::newRow("inline styles")
            << u"**b** *i* ~~d~~ `c`"_qs
            << u"p(strong(\"b\") \" \" em(\"i\") \" \" del(\"d\") \" \" code(\"c\"))"_qs;
        // Named and numeric character references are decoded into the text.
        QTest::newRow("character references") << u"&amp; &copy; &#65;"_qs << u"p(\"& \u00a9 A\")"_qs;
        QTest::newRow("link with title") << u"[t](a.md \"T\")"_qs << u"p(a{href=a.md,title=T}(\"t\"))"_qs;
        // An image has no children: its description is flattened into alt, with the emphasis marks
        // dropped, and the "#100x20" suffix stays part of src.
        QTest::newRow("image") << u"![alt *x*](p.png#100x20 \"T\")"_qs
                               << u"p(img{src=p.png#100x20,alt=alt x,title=T})"_qs;
        QTest::newRow("autolinks")
            << u"see www.example.com and a@b.org"_qs
            << u"p(\"see \" a{href=http://www.example.com}(\"www.example.com\") \" and \" "
               "a{href=mailto:a@b.org}(\"a@b.org\"))"_qs;
        // Where cmark-gfm's own extension differs, for the better: the address as
        // its entity reads, and a link kept inside "_" emphasis that a later "~"
        // mark made it lose.
        QTest::newRow("autolink with entity")
            << u"www.example.com/a?b=c&amp;d"_qs
            << u"p(a{href=http://www.example.com/a?b=c&d}(\"www.example.com/a?b=c&d\"))"_qs;
        QTest::newRow("autolink in emphasis before strike-through")
            << u"_www.example.com_ ~b~"_qs
            << u"p(em(a{href=http://www.example.com}(\"www.example.com\")) \" \" del(\"b\"))"_qs;
        // Only the first word of the info string picks the language, so " x" is ignored, and the
        // code is split into spans with hl- classes.
        QTest::newRow("fenced code")
            << u"```cpp x\nint a;\n```"_qs
            << u"pre(code{class=language-cpp}(span{class=hl-type}(\"int\") \" a;\\n\"))"_qs;
        QTest::newRow("indented code") << u"    x\n"_qs << u"pre(code(\"x\\n\"))"_qs;
        QTest::newRow("quote") << u"> a\n> b"_qs << u"blockquote(p(\"a\\nb\"))"_qs;
        // In a tight list the items hold their text directly, and the nested list sits inside its
        // item.
        QTest::newRow("tight list unwraps paragraphs")
            << u"- a\n- b\n  - c"_qs << u"ul(li(\"a\") li(\"b\" ul(li(\"c\"))))"_qs;
        QTest::newRow("loose list keeps paragraphs")
            << u"- a\n\n- b"_qs << u"ul(li(p(\"a\")) li(p(\"b\")))"_qs;
        // The number of the first item becomes the start attribute.
        QTest::newRow("ordered start") << u"5. a\n6. b"_qs << u"ol{start=5}(li(\"a\") li(\"b\"))"_qs;
        // Each task item starts with a disabled checkbox input, which carries an empty checked
        // attribute only when the box is ticked.
        QTest::newRow("tasks tight")
            << u"- [x] done\n- [ ] todo"_qs
            << u"ul(li(input{type=checkbox,checked=,disabled=} \"done\") li(input{type=checkbox,disabled=} \"todo\"))"_qs;
        QTest::newRow("tasks loose") << u"- [x] done\n\n- [ ] todo"_qs
                                     << u"ul(li(p(input{type=checkbox,checked=,disabled=} \"done\")) "
                                        "li(p(input{type=checkbox,disabled=} \"todo\")))"_qs;
        QTest::newRow("rule") << u"a\n\n---\n"_qs << u"p(\"a\") hr"_qs;
        // The delimiter row's alignment goes onto every cell of its column, in the head and in the
        // body.
        QTest::newRow("table")
            << u"| a | b | c |\n|:-|:-:|--:|\n| 1 | *2* | 3 |"_qs
            << u"table(thead(tr(th{align=left}(\"a\") th{align=center}(\"b\") th{align=right}(\"c\"))) "
               "tbody(tr(td{align=left}(\"1\") td{align=center}(em(\"2\")) td{align=right}(\"3\"))))"_qs;
        // A table with no body rows gets no tbody.
        QTest::newRow("table without body") << u"| a |\n|---|"_qs << u"table(thead(tr(th(\"a\"))))"_qs;
        // HTML the way GitHub lets it through.
        QTest::newRow("html centred logo")
            << u"<p align=\"center\"><img src=\"logo.png\" alt=\"Logo\" width=\"120\" onload=\"x()\"></p>"_qs
            << u"p{align=center}(img{src=logo.png,alt=Logo,width=120})"_qs;
        // Newlines and indentation collapse to single spaces, as a browser shows them, and an img
        // without alt gets an empty one.
        QTest::newRow("html white space read as a browser does")
            << u"<p align=\"center\">\n  <img src=\"a.png\">\n  <b>two\n   words</b>\n</p>"_qs
            << u"p{align=center}(img{src=a.png,alt=} \" \" strong(\"two words\"))"_qs;
        // The align value is lower-cased; at 421, a value that is not allowed is dropped
        // altogether.
        QTest::newRow("html div align right, case folded")
            << u"<div align=\"RIGHT\">x</div>"_qs << u"div{align=right}(p(\"x\"))"_qs;
        QTest::newRow("html bad align ignored") << u"<div align=\"middle\">x</div>"_qs << u"div(p(\"x\"))"_qs;
        // Opening and closing tags that the Markdown parser sees as separate inline pieces are
        // paired up into elements.
        QTest::newRow("html inline tags split over inline nodes")
            << u"Press <kbd>Ctrl</kbd>+<kbd>C</kbd>, H<sub>2</sub>O, x<sup>2</sup>"_qs
            << u"p(\"Press \" kbd(\"Ctrl\") \"+\" kbd(\"C\") \", H\" sub(\"2\") \"O, x\" sup(\"2\"))"_qs;
        // Presentational tags are mapped to elements of the same meaning, such as b to strong and
        // s or strike to del.
        QTest::newRow("html renamed inline tags")
            << u"<b>b</b> <i>i</i> <s>s</s> <strike>k</strike> <tt>t</tt> <mark>m</mark> <small>l</small>"_qs
            << u"p(strong(\"b\") \" \" em(\"i\") \" \" del(\"s\") \" \" del(\"k\") \" \" code(\"t\") \" \" "
               "mark(\"m\") \" \" small(\"l\"))"_qs;
        QTest::newRow("html mixed with markdown inline")
            << u"a **<em>b</em>** `<i>c</i>` [<b>d</b>](e.md)"_qs
            << u"p(\"a \" strong(em(\"b\")) \" \" code(\"<i>c</i>\") \" \" a{href=e.md}(strong(\"d\")))"_qs;
        QTest::newRow("html br breaks the line") << u"one<br>two"_qs << u"p(\"one\" br \"two\")"_qs;
        // Unknown tags vanish but their text stays, and the text runs merge into one.
        QTest::newRow("html unknown tag keeps its text")
            << u"<custom-tag>kept</custom-tag> <font color=red>too</font>"_qs << u"p(\"kept too\")"_qs;
        QTest::newRow("html script, style, iframe, comment go with their content")
            << u"<script>alert(1)</script><style>p{}</style><iframe src=x>f</iframe><!-- c -->\n<p>shown</p>"_qs
            << u"p(\"shown\")"_qs;
        // The removed elements leave both spaces around them, hence "a  b".
        QTest::newRow("html object and embed go")
            << u"a <object data=x>o</object><embed src=y> b"_qs << u"p(\"a  b\")"_qs;
        QTest::newRow("html unknown attributes ignored")
            << u"<a href=\"x.md\" onclick=\"evil()\" style=\"s\" title=\"T\">t</a>"_qs
            << u"p(a{href=x.md,title=T}(\"t\"))"_qs;
        QTest::newRow("html link keeps its address for the link rules")
            << u"<a href=\"run.sh\">run</a>"_qs << u"p(a{href=run.sh}(\"run\"))"_qs;
        // Tags still open at the end of the input are closed there.
        QTest::newRow("html unclosed tags")
            << u"<p>a <b>bold <i>both"_qs << u"p(\"a \" strong(\"bold \" em(\"both\")))"_qs;
        QTest::newRow("html nested block")
            << u"<div align=\"center\">\n<h1>Title</h1>\n<p>Text <code>x</code></p>\n</div>"_qs
            << u"div{align=center}(h1(\"Title\") p(\"Text \" code(\"x\")))"_qs;
        // Markdown between blank lines inside an HTML block is parsed as Markdown and becomes the
        // block's children.
        QTest::newRow("html div around markdown")
            << u"<div align=\"center\">\n\n# Title\n\n**bold**\n\n</div>\n\nafter"_qs
            << u"div{align=center}(h1(\"Title\") p(strong(\"bold\"))) p(\"after\")"_qs;
        QTest::newRow("html details with summary")
            << u"<details>\n<summary>More</summary>\n\nHidden *text*\n\n</details>"_qs
            << u"details(summary(\"More\") p(\"Hidden \" em(\"text\")))"_qs;
        // A details element left open is closed when the quote around it ends, so "out" stays
        // outside.
        QTest::newRow("html details left open ends with its container")
            << u"> <details><summary>S</summary>\n>\n> in\n\nout"_qs
            << u"blockquote(details(summary(\"S\") p(\"in\"))) p(\"out\")"_qs;
        // Of a picture element only its img is kept; the source elements go.
        QTest::newRow("html picture shows its img")
            << u"<picture><source media=\"(prefers-color-scheme: dark)\" srcset=\"d.png\">"
               "<img src=\"l.png\" alt=\"L\" height=\"9\"></picture>"_qs
            << u"p(img{src=l.png,alt=L,height=9})"_qs;
        QTest::newRow("html headings, rule, quote")
            << u"<h2 align=\"left\">H</h2><hr><blockquote>q</blockquote>"_qs
            << u"h2{align=left}(\"H\") hr blockquote(p(\"q\"))"_qs;
        QTest::newRow("html lists") << u"<ol start=\"3\"><li>a</li><li>b</li></ol><ul><li>c</ul>"_qs
                                    << u"ol{start=3}(li(\"a\") li(\"b\")) ul(li(\"c\"))"_qs;
        // The content of a dd is wrapped in a paragraph.
        QTest::newRow("html definition list")
            << u"<dl><dt>T</dt><dd>D</dd></dl>"_qs << u"dl(dt(\"T\") dd(p(\"D\")))"_qs;
        QTest::newRow("html table")
            << u"<table><thead><tr><th align=\"right\">h</th></tr></thead><tbody><tr><td>d</td></tr></tbody></table>"_qs
            << u"table(thead(tr(th{align=right}(\"h\"))) tbody(tr(td(\"d\"))))"_qs;
        // Inside pre, tags are removed but their text is kept, in one code element.
        QTest::newRow("html pre") << u"<pre>\na <b>b</b>\n</pre>"_qs << u"pre(code(\"a b\\n\"))"_qs;
        QTest::newRow("html character references") << u"<p>&lt;p&gt; &amp;</p>"_qs << u"p(\"<p> &\")"_qs;
        QTest::newRow("html in a table cell") << u"| a |\n|---|\n| <kbd>k</kbd> |"_qs
                                              << u"table(thead(tr(th(\"a\"))) tbody(tr(td(kbd(\"k\")))))"_qs;
        QTest::newRow("html in a heading") << u"## A <sup>b</sup>"_qs << u"h2(\"A \" sup(\"b\"))"_qs;
        // Alerts.
        QTest::newRow("alert note")
            << u"> [!NOTE]\n> Useful"_qs
            << u"div{class=markdown-alert markdown-alert-note}(p{class=markdown-alert-title}(\"Note\") p(\"Useful\"))"_qs;
        QTest::newRow("alert kinds, any case")
            << u"> [!tip]\n> a\n\n> [!Important]\n> b\n\n> [!WARNING]\n> c\n\n> [!CAUTION]\n> d"_qs
            << u"div{class=markdown-alert markdown-alert-tip}(p{class=markdown-alert-title}(\"Tip\") "
               u"p(\"a\")) "
               "div{class=markdown-alert "
               "markdown-alert-important}(p{class=markdown-alert-title}(\"Important\") p(\"b\")) "
               "div{class=markdown-alert markdown-alert-warning}(p{class=markdown-alert-title}(\"Warning\") "
               "p(\"c\")) "
               "div{class=markdown-alert markdown-alert-caution}(p{class=markdown-alert-title}(\"Caution\") p(\"d\"))"_qs;
        QTest::newRow("alert with paragraphs")
            << u"> [!NOTE]\n>\n> one\n>\n> two"_qs
            << u"div{class=markdown-alert markdown-alert-note}(p{class=markdown-alert-title}(\"Note\") p(\"one\") p(\"two\"))"_qs;
        // An unknown kind, or text after the marker on its line, leaves an ordinary quote with the
        // marker as text.
        QTest::newRow("not an alert: unknown kind or text on the marker line")
            << u"> [!NOPE]\n> a\n\n> [!NOTE] b"_qs
            << u"blockquote(p(\"[!NOPE]\\na\")) blockquote(p(\"[!NOTE] b\"))"_qs;
        // Emoji shortcodes.
        QTest::newRow("emoji shortcodes") << u"Done :tada: :+1::smile: :nope: 10:30"_qs
                                          << u"p(\"Done \U0001F389 \U0001F44D\U0001F604 :nope: 10:30\")"_qs;
        // Shortcodes inside code spans and code blocks stay literal, but inside strong they are
        // replaced.
        QTest::newRow("emoji left alone in code")
            << u"`:tada:`\n\n```\n:tada:\n```\n\n**:tada:**"_qs
            << u"p(code(\":tada:\")) pre(code(\":tada:\\n\")) p(strong(\"\U0001F389\"))"_qs;
        // Coloured code.
        QTest::newRow("code in an unknown language stays one piece")
            << u"```nosuchlang\nint a;\n```"_qs << u"pre(code{class=language-nosuchlang}(\"int a;\\n\"))"_qs;
        QTest::newRow("code coloured by language")
            << u"```python\n# c\nreturn 'x'\n```"_qs
            << u"pre(code{class=language-python}(span{class=hl-comment}(\"# c\") \"\\n\" "
               "span{class=hl-keyword}(\"return\") \" \" span{class=hl-string}(\"'x'\") \"\\n\"))"_qs;
        // Footnotes are numbered by first reference, so z, referenced first, gets 1. A repeated
        // reference reuses its number and id, an unused definition is dropped, and the section
        // comes last, with back-links.
        QTest::newRow("footnotes")
            << u"A[^z] B[^y] C[^z]\n\n[^y]: Why\n[^z]: Zed\n[^n]: never used"_qs
            << u"p(\"A\" sup{class=footnote-ref}(a{href=#fn-1,id=fnref-1}(\"1\")) \" B\" "
               "sup{class=footnote-ref}(a{href=#fn-2,id=fnref-2}(\"2\")) \" C\" "
               "sup{class=footnote-ref}(a{href=#fn-1,id=fnref-1}(\"1\"))) "
               "section{class=footnotes}(ol(li{id=fn-1}(p(\"Zed \" "
               "a{href=#fnref-1,class=footnote-backref}(\"\u21A9\"))) "
               "li{id=fn-2}(p(\"Why \" a{href=#fnref-2,class=footnote-backref}(\"\u21A9\")))))"_qs;
        // A reference in a paragraph read as HTML keeps what the footnote's way back
        // needs; the same-looking HTML written by hand gets no id.
        QTest::newRow("footnote beside inline html")
            << u"Press <kbd>Q</kbd>[^k] *now*[^k]\n\n| a<br>b[^k] |\n|---|\n\n[^k]: Key"_qs
            << u"p(\"Press \" kbd(\"Q\") sup{class=footnote-ref}(a{href=#fn-1,id=fnref-1}(\"1\")) \" \" "
               "em(\"now\") sup{class=footnote-ref}(a{href=#fn-1,id=fnref-1}(\"1\"))) "
               "table(thead(tr(th(\"a\" br \"b\" "
               "sup{class=footnote-ref}(a{href=#fn-1,id=fnref-1}(\"1\")))))) "
               "section{class=footnotes}(ol(li{id=fn-1}(p(\"Key \" a{href=#fnref-1,class=footnote-backref}(\"\u21A9\")))))"_qs;
        // The hand-written sup and link keep their own attributes and get no class or id; only the
        // real reference does.
        QTest::newRow("hand-written reference look-alike")
            << u"x<sup><a href=\"#fn-1\" title=\"t\">1</a></sup>[^k]\n\n[^k]: Key"_qs
            << u"p(\"x\" sup(a{href=#fn-1,title=t}(\"1\")) "
               u"sup{class=footnote-ref}(a{href=#fn-1,id=fnref-1}(\"1\"))) "
               "section{class=footnotes}(ol(li{id=fn-1}(p(\"Key \" a{href=#fnref-1,class=footnote-backref}(\"\u21A9\")))))"_qs;
        QTest::newRow("text over lines, entities and non-ASCII")
            << u"Gr\u00fc\u00dfe \U0001F600\nn\u00e4her &amp; *fern*"_qs
            << u"p(\"Gr\u00fc\u00dfe \U0001F600\\nn\u00e4her & \" em(\"fern\"))"_qs;
        // A single paragraph of 70000 characters stays one text node, and the paragraph after it
        // still parses.
        QTest::newRow("long text, then more") << u"x"_s.repeated(70000) + u"\n\nshort"_s
                                              << u"p(\""_s + u"x"_s.repeated(70000) + u"\") p(\"short\")"_s;
        // Raw HTML nested past the limit is kept as plain text, and the two blocks become one text
        // node of 2002 div tags, followed by the paragraph.
        QTest::newRow("raw HTML too deep to parse, two blocks side by side: one text")
            << u"<div>"_s.repeated(1001) + u"\n\n"_s + u"<div>"_s.repeated(1001) + u"\n\npara"_s
            << u"\""_s + u"<div>"_s.repeated(2002) + u"\" p(\"para\")"_s;
        // A NUL character comes out as U+FFFD.
        QTest::newRow("nul byte") << QStringLiteral("a") + QChar(0) + QStringLiteral("b")
                                  << u"p(\"a\ufffdb\")"_qs;
    }

    void tree()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        // The row's Markdown is parsed from a QString.
        QCOMPARE(dump(MarkdownParser::parse(markdown)), expected);
    }

    // Code left for whoever shows it to colour stays one piece of text, in a list
    // as at the top level; everything else is as coloured code's parse makes it.
    void codeColoursLeftForLater()
    {
        // Contains a top-level fenced block, a fenced block in a list item, and a paragraph with
        // inline code.
        const QByteArray markdown = "```cpp\nint a;\n```\n\n- ```python\n  return 1\n  ```\n\n`int` *b*\n";
        std::vector<MarkdownNode> nodes;
        // The sink takes each batch of finished nodes; returning true lets the parse go on, and
        // the last-batch flag is not needed here.
        MarkdownParser::parse(
            markdown,
            [&](std::vector<MarkdownNode> &&finished, bool) {
                std::move(finished.begin(), finished.end(), std::back_inserter(nodes));
                return true;
            },
            MarkdownParser::CodeColours::Later);
        QCOMPARE(dump(nodes), u"pre(code{class=language-cpp}(\"int a;\\n\")) "
                              "ul(li(pre(code{class=language-python}(\"return 1\\n\")))) "
                              "p(code(\"int\") \" \" em(\"b\"))"_qs);
        // The same input parsed with the default setting does get coloured spans, so the
        // difference comes from the setting.
        QVERIFY(dump(MarkdownParser::parse(markdown)).contains(u"span{class=hl-type}(\"int\")"_qs));
        // The background parse takes the same setting; its first node is checked after a single
        // fetch, which the next line requires to have delivered something.
        const auto document = MarkdownDocument::parseInBackground(QString::fromUtf8(markdown),
                                                                  MarkdownParser::CodeColours::Later);
        document->fetch(MarkdownDocument::kWaitForever);
        QVERIFY(document->size() > 0);
        QCOMPARE(dumpNode(document->at(0)), u"pre(code{class=language-cpp}(\"int a;\\n\"))"_qs);
    }

    // A line the language definitions backtrack on (a string that never closes, every
    // quote escaped) would take seconds to minutes to colour: its block stays plain,
    // one piece of text, whether the line is long or many shorter ones add up; the
    // ordinary code beside it is still coloured.
    void backtrackingCodeStaysPlain_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        // Coloured in the end, when nothing stops it: "return" is a keyword.
        const auto hostile = [](int escapes) { return u"return \""_qs + u"\\\""_qs.repeated(escapes); };
        for (const char *language : {"python", "perl", "ruby", "lua"}) {
            // One line with 1200 escapes, or 200 lines of 240 escapes each.
            QTest::addRow("%s, one long line", language) << QString::fromLatin1(language) << hostile(1200);
            QTest::addRow("%s, many lines", language)
                << QString::fromLatin1(language) << (hostile(240) + u"\n"_qs).repeated(200);
        }
    }

    void backtrackingCodeStaysPlain()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        const QString ordinary = u"x = \"text\"  # note\n"_qs;
        // A hostile block and an ordinary block in the same language; the ordinary code already
        // ends in a newline, so none is added before its closing fence.
        const QString markdown = u"```%1\n%2\n```\n\n```%1\n%3```\n"_qs.arg(language, code, ordinary);
        const std::vector<MarkdownNode> nodes = MarkdownParser::parse(markdown);
        // Each fenced block becomes one top-level pre node.
        QCOMPARE(nodes.size(), size_t(2));
        // The first block's code element must hold exactly one text node: the code plus its final
        // newline.
        const MarkdownNode &plain = nodes[0].children.front();
        QCOMPARE(plain.children.size(), size_t(1));
        QCOMPARE(plain.children.front().text, code + u"\n"_qs);
        // The second block must still be coloured, with its string in an hl-string span.
        QVERIFY2(dumpNode(nodes[1]).contains(u"span{class=hl-string}(\"\"text\"\")"_qs),
                 qPrintable(dumpNode(nodes[1])));
    }

    // The parse on a worker thread hands over the same tree, node by node.
    void treeParsedInBackground_data() { tree_data(); }
    void treeParsedInBackground()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        QCOMPARE(dump(parsedInBackground(markdown)), expected);
    }

    void nodesHandedOverAsTheyAreFinished()
    {
        // 200 paragraphs, each followed by a two-item list, give 400 top-level blocks, with a
        // footnote reference and definition at the end.
        QByteArray markdown;
        for (int i = 0; i < 200; ++i)
            markdown += "para " + QByteArray::number(i) + "\n\n- item\n- item\n\n";
        markdown += "x[^1]\n\n[^1]: note\n";
        std::vector<MarkdownNode> nodes;
        int batches = 0;
        int lastBatches = 0;
        MarkdownParser::parse(markdown, [&](std::vector<MarkdownNode> &&finished, bool last) {
            ++batches;
            lastBatches += last ? 1 : 0;
            std::move(finished.begin(), finished.end(), std::back_inserter(nodes));
            return true;
        });
        // More than 100 batches means nodes are handed over as they finish rather than all at the
        // end, and exactly one batch is flagged last.
        QVERIFY(batches > 100);
        QCOMPARE(lastBatches, 1);
        // The batches joined together must equal the one-shot parse.
        QCOMPARE(dump(nodes), dump(MarkdownParser::parse(markdown)));
        // The footnote section arrives last.
        QVERIFY(nodes.back().is(QLatin1String("section")));

        // In the background, a few at a time.
        const auto document = MarkdownDocument::parseInBackground(QString::fromUtf8(markdown));
        size_t had = 0;
        while (!document->isComplete()) {
            // The second argument caps how many nodes one fetch may add, which is checked against
            // the count before it.
            document->fetch(MarkdownDocument::kWaitForever, 64);
            QVERIFY(document->size() - had <= 64);
            had = document->size();
        }
        // The background document ends with as many nodes as the synchronous parse.
        QCOMPARE(document->size(), nodes.size());

        // A sink that says stop gets nothing more.
        int calls = 0;
        // The sink returns false on its third call, after which it is never called again.
        MarkdownParser::parse(markdown, [&](std::vector<MarkdownNode> &&, bool) { return ++calls < 3; });
        QCOMPARE(calls, 3);
    }

    // A document given up while its parse runs: the worker stops and frees what it
    // holds (the sanitizer build checks that nothing leaks or is used after it goes).
    void abandonedBackgroundParse()
    {
        // 20000 repetitions make the parse likely to still be running when the document goes.
        const QString markdown = u"Some *text* and a [link](x.md).\n\n- one\n- two\n\n"_qs.repeated(20000);
        {
            // Destroyed at the end of its scope, without a single fetch.
            const auto dropped = MarkdownDocument::parseInBackground(markdown);
        }
        {
            const auto document = MarkdownDocument::parseInBackground(markdown);
            document->fetch(MarkdownDocument::kWaitForever);
            QVERIFY(document->size() > 0);
            // Taking the nodes empties the document, and it still reports itself complete.
            const auto taken = document->takeNodes();
            QVERIFY(!taken.empty());
            QCOMPARE(document->size(), size_t(0));
            QVERIFY(document->isComplete());
        }
        // Waits up to 20 seconds for the pool's workers to finish after both documents are gone.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
    }

    void textContentJoinsDescendants()
    {
        // textContent() joins all descendant text, code included, without the emphasis marks; a
        // missing attribute reads as an empty string.
        const auto nodes = MarkdownParser::parse(u"a **b *c*** `d`"_qs);
        QCOMPARE(nodes.size(), size_t(1));
        QCOMPARE(nodes[0].textContent(), u"a b c d"_qs);
        QCOMPARE(nodes[0].attribute(u"missing"_qs), QString());
    }

    // Hostile input: bounded depth (so recursive consumers are safe), no crash, and
    // the text survives.
    void hostileInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("mustContain");
        QTest::newRow("10000 nested quotes") << QByteArray(10000, '>') + " deep" << QByteArray("deep");
        QTest::newRow("10000 nested lists") << [] {
            QByteArray text;
            for (int i = 0; i < 10000; ++i)
                text += QByteArray(i * 2, ' ') + "- x\n";
            return text;
        }() << QByteArray("x");
        QTest::newRow("10000 brackets")
            << QByteArray(10000, '[') + "x" + QByteArray(10000, ']') << QByteArray("x");
        QTest::newRow("nested emphasis")
            << QByteArray(20000, '*') + "x" + QByteArray(20000, '*') << QByteArray("x");
        QTest::newRow("nested links") << [] {
            QByteArray text;
            for (int i = 0; i < 5000; ++i)
                text += "[a](";
            return text + "b" + QByteArray(5000, ')');
        }() << QByteArray("a");
        QTest::newRow("1 MB single line") << QByteArray(1 << 20, 'a') << QByteArray("aaaa");
        QTest::newRow("binary junk") << [] {
            QByteArray text;
            // A fixed seed makes the same pseudo-random bytes on every run; each byte comes from
            // bits 16 and up of the state.
            quint32 seed = 12345;
            for (int i = 0; i < 200000; ++i) {
                seed = seed * 1103515245u + 12345u;
                text += char(seed >> 16);
            }
            return text + " tail";
        }() << QByteArray("tail");
        // A 5000-column header and delimiter row, then 3000 one-cell rows.
        QTest::newRow("many table columns") << QByteArray("|") + QByteArray(5000, 'a').replace("a", "a|") +
                                                   "\n|" + QByteArray(5000, '-').replace("-", "-|") + "\n" +
                                                   QByteArray(3000, 'x').replace("x", "|x\n")
                                            << QByteArray("x");
        QTest::newRow("backtick runs") << [] {
            QByteArray text;
            // Every run has a different length, from 1 to 1999 backticks, and a run closes only a
            // run of equal length, so no code span ever closes.
            for (int i = 1; i < 2000; ++i)
                text += QByteArray(i, '`') + 'a';
            return text;
        }() << QByteArray("a");
        // Link openers repeated 20000 times, none of them closed.
        QTest::newRow("unclosed link openers") << QByteArray("[a](b ").repeated(20000) << QByteArray("a");
        // 50000 definitions of the same label, then one use of it.
        QTest::newRow("reference definitions")
            << QByteArray("[a]: b\n").repeated(50000) + "[a]" << QByteArray("a");
    }

    void hostileInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, mustContain);
        QElapsedTimer timer;
        timer.start();
        const auto nodes = MarkdownParser::parse(input);
        // Each input must parse within 20 seconds.
        QVERIFY2(timer.elapsed() < 20000, "parse must stay bounded in time");
        // No tree may nest deeper than the parser's own limit.
        QVERIFY(maxDepth(nodes) <= MarkdownParser::kMaxDepth);
        QString all;
        for (const auto &node : nodes)
            all += node.isText() ? node.text : node.textContent();
        QVERIFY(all.contains(QString::fromUtf8(mustContain)));
    }

    // Bare addresses are linked as cmark-gfm's "autolink" extension links them.
    void bareAddressesLinked_data()
    {
        QTest::addColumn<QByteArray>("markdown");
        // Test files are found under the QUILLORY_TEST_DATA directory; a file with no examples
        // fails the QVERIFY below.
        const QString data = QString::fromLocal8Bit(qgetenv("QUILLORY_TEST_DATA"));
        int number = 0;
        // Rows are numbered across the three spec files, so each row's name is unique.
        for (const QString &file : {u"/testdata/gfm/spec.txt"_qs, u"/testdata/gfm/extensions.txt"_qs,
                                    u"/testdata/gfm/regression.txt"_qs}) {
            const auto examples = specExamples(data + file);
            QVERIFY(!examples.isEmpty());
            for (const QByteArray &example : examples)
                QTest::addRow("%s %d", qPrintable(file.section(u'/', -1)), ++number) << example;
        }
        // Every file of the fuzz corpus becomes one more row.
        const QDir fuzz(data + u"/markdown/fuzz-corpus"_qs);
        for (const QString &name : fuzz.entryList(QDir::Files)) {
            QFile file(fuzz.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTest::addRow("%s", qPrintable(name)) << file.readAll();
        }
        // Hand-written edge cases: punctuation around addresses, underscores, tildes, emphasis,
        // brackets, schemes, e-mail forms, tables, headings, footnotes, inline HTML and non-ASCII.
        const char *const cases[] = {
            "see www.example.com, http://a.org/x_(y) and https://b.org/~me/~you.",
            "*www.example.com* (www.example.com) x_www.example.com _www.example.com_",
            "~www.example.com~ ~~www.example.com~~ www.example.com~",
            "awww.example.com wwww.example.com www.example www.ex_am.ple.com www.a_b.example.com",
            "[not a link www.example.com and [www.example.com] then www.example.com",
            "[a [b](c) www.example.com] www.example.com ![x www.example.com](y.png) www.example.com",
            "`code`www.example.com <b>x</b>www.example.com **b**www.example.com x  \nwww.example.com",
            "www.example.com/&hl; www.example.com/x&hl;y; www.example.com/a;b; www.example.com/x&y",
            "http://example.com/<b> https://example.com/a'b\" ftp://example.com/x.",
            "HTTP://EXAMPLE.COM xhttp://example.com mhttp://a.b http:// http://- http://_a.b http://a_b.c.d",
            "a@b.co a.b-c+d@e.f.gh a@b a@b. a@b.c- a@b.c_ a@b@c.d @a.b a@.b a@b.c.",
            "mailto:a@b.co xmpp:a@b.co/res/x mailto:a@b xmpp:a@b.co/ amailto:a@b.co mailto:mailto:a@b.co",
            "a@b.co,c@d.co;e@f.co (g@h.co) a@b.co) x@y.zz@w.co",
            "www.example.com/a@b.co and https://x.org/a@b.co and a@b.co/www.x.com",
            "| www.example.com | a@b.co |\n|---|---|\n| (https://x.org) | *www.y.com* |",
            "# www.example.com a@b.co\n\nSetext www.x.com\n---",
            "> - www.example.com\n>   a@b.co[^1]\n\n[^1]: see www.x.com and c@d.co",
            "<span>www.example.com</span> a@b.co <i>c@d.co</i> https://x.org<br>www.y.com",
            "[www.example.com](https://z.org) [a@b.co][r] <https://x.org> <a@b.co>\n\n[r]: /u",
            "www.\u00e9xample.com https://\u00e9x.org www.ex\u00e9.com caf\u00e9@b.co a@b\u00e9.co",
            "x:www.example.com \\\\www.example.com \\\\*www.example.com",
            "x_www.a_b_www.a_b_www.c.d_www.e _www.a_b.c_www.d.e www.a.b_c_www.d.e",
            "www.a.com))) (www.b.com(x))) www.c.com/(a)b) a@b@c.de a@b.c@d.ef x@y.zz",
        };
        for (const char *markdown : cases)
            QTest::addRow("%s", markdown) << QByteArray(markdown);
    }

    void bareAddressesLinked()
    {
        QFETCH(QByteArray, markdown);
        // The parser must link exactly the same addresses as cmark-gfm, in the same order.
        QCOMPARE(bareAddresses(markdown), referenceBareAddresses(markdown));
    }

    void fuzzFixturesParse()
    {
        // Every fuzz corpus file must parse, and its tree must stay within the depth limit.
        const QDir dir(QString::fromLocal8Bit(qgetenv("QUILLORY_TEST_DATA")) + u"/markdown/fuzz-corpus"_qs);
        const auto files = dir.entryList(QDir::Files);
        for (const QString &name : files) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto nodes = MarkdownParser::parse(file.readAll());
            QVERIFY(maxDepth(nodes) <= MarkdownParser::kMaxDepth);
        }
    }
};

QTEST_GUILESS_MAIN(TestMarkdownParser)
#include "tst_markdownparser.moc"
