// SPDX-License-Identifier: MIT
#include "markdown/markdowndocument.h"
#include "markdown/markdownparser.h"
#include "render/previewdocumentbuilder.h"
#include "render/previewimages.h"
#include "support/documentdump.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

using namespace quillory;

namespace {

QTextDocument *renderInto(QTextDocument *document, const QString &markdown)
{
    PreviewDocumentBuilder builder(document, PreviewStyle::fromScheme(ColorScheme::light()));
    // The whole Markdown is parsed in one call before the build starts, so this helper never sees
    // nodes arrive while building; the returned pointer is the argument, so it can be fed straight
    // into dumpDocument.
    builder.start(MarkdownParser::parse(markdown));
    builder.buildAll();
    return document;
}

QString render(const QString &markdown)
{
    QTextDocument document;
    // The dump is taken while the stack document still exists; the expected strings in
    // constructs_data are in this dump's form, one line per block.
    return testdump::dumpDocument(renderInto(&document, markdown));
}

// cmark-gfm's own HTML for a snippet, reduced to its words.
QStringList htmlWords(const QByteArray &markdown)
{
    // The core extensions must be registered before cmark_find_syntax_extension can find them by
    // name.
    cmark_gfm_core_extensions_ensure_registered();
    // Without CMARK_OPT_UNSAFE cmark-gfm swaps raw HTML for a placeholder comment, so the
    // reference would lose the words inside raw HTML blocks that the preview does show.
    const int options = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
    cmark_parser *parser = cmark_parser_new(options);
    // Tables, strikethrough, autolinks and task lists are attached so the reference HTML treats
    // their syntax as the preview's parse does, not as literal text.
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, markdown.constData(), size_t(markdown.size()));
    cmark_node *document = cmark_parser_finish(parser);
    // The HTML is rendered before the parser is freed, since the render takes the parser's list of
    // attached extensions.
    char *html = cmark_render_html(document, options, cmark_parser_get_syntax_extensions(parser));
    QString text = QString::fromUtf8(html);
    // The HTML buffer comes from cmark-gfm's allocator and is released with free rather than
    // delete.
    free(html);
    cmark_node_free(document);
    cmark_parser_free(parser);
    // The preview reads raw HTML as a browser does: every tag goes, and so do
    // comments, declarations and the content of script-like elements.
    static const QRegularExpression hidden(
        QStringLiteral("<!--.*?-->|<\\?.*?>|<!\\[CDATA\\[.*?\\]\\]>|<![A-Za-z][^>]*>|"
                       "<(script|style|iframe|object|noscript)\\b.*?(</\\1\\s*>|$)"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    // This pass runs before the tag pass so that script-like elements go with their content: for
    // "<script>x()</script>" the tag pass alone would leave "x()" behind as text.
    text.remove(hidden);
    // A tag runs to its ">" outside quoted values, or to the end of the block.
    static const QRegularExpression tags(QStringLiteral("</?[A-Za-z](?:[^>\"']|\"[^\"]*\"|'[^']*')*(>|$)"));
    // Quoted attribute values are skipped as a whole, so a ">" inside a value such as title="a>b"
    // does not end the tag early and leave "b" as a word.
    text.remove(tags);
    text.replace(u"&lt;"_qs, u"<"_qs).replace(u"&gt;"_qs, u">"_qs).replace(u"&quot;"_qs, u"\""_qs);
    // "&amp;" is decoded last so that an escaped entity stays literal: "&amp;lt;" becomes "&lt;",
    // not "<".
    text.replace(u"&amp;"_qs, u"&"_qs);
    QStringList words;
    // Only runs of two or more ASCII letters or digits count, so single characters, punctuation
    // and non-ASCII text are never checked against the preview.
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]{2,}"));
    for (auto it = word.globalMatch(text); it.hasNext();)
        words << it.next().captured();
    return words;
}

} // namespace

// Each private slot is one Qt Test function; a slot ending in _data supplies the rows its namesake
// runs once each.
class TestPreviewDocumentBuilder : public QObject
{
    Q_OBJECT

private slots:
    void constructs_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("expected");
        // Heading levels one to three get their own pixel sizes (32, 24, 20) and all are bold; a
        // level-four heading is bold at body size.
        QTest::newRow("headings and body sizes")
            << u"# One\n## Two\n### Three\n#### Four\nbody"_qs
            << u"|h1|[32px,b One]\n|h2|[24px,b Two]\n|h3|[20px,b Three]\n|h4|[b Four]\n|body"_qs;
        // A soft break keeps both lines in one block as a line break, shown as an escaped newline
        // within a single dump line.
        QTest::newRow("soft break stays a line break") << u"first\nsecond"_qs << u"|first\\nsecond"_qs;
        QTest::newRow("inline styles")
            << u"**b** *i* ~~d~~ `c` [l](x.md)"_qs << u"|[b b] [i i] [s d] [15px,mono c] [href=x.md l]"_qs;
        QTest::newRow("link inside strong keeps both") << u"**[a](#x)**"_qs << u"|[b,href=#x a]"_qs;
        QTest::newRow("nested lists") << u"- a\n  - b\n    - c\n- d"_qs
                                      << u"|list1:disc|a\n|list2:circle|b\n|list3:square|c\n|list1:disc|d"_qs;
        QTest::newRow("ordered list from 1") << u"1. a\n2. b"_qs << u"|list1:1.|a\n|list1:2.|b"_qs;
        // The list keeps its source start number, so items read 5. and 6., not 1. and 2.
        QTest::newRow("ordered list from 5") << u"5. a\n6. b"_qs << u"|list1:5.|a\n|list1:6.|b"_qs;
        QTest::newRow("task list") << u"- [x] done\n- [ ] todo"_qs
                                   << u"|list1:disc,checked|done\n|list1:disc,unchecked|todo"_qs;
        QTest::newRow("loose item with two paragraphs")
            << u"- a\n\n  more\n- b"_qs << u"|list1:disc|a\n|indent1|more\n|list1:disc|b"_qs;
        // Indentation inside the code ("  y") is kept, while the fence's last line feed does not
        // become an empty line.
        QTest::newRow("code block in a box, last line feed dropped")
            << u"```\nx = 1\n  y\n```"_qs << u"|code,left12|[15px,mono x = 1\\n  y]"_qs;
        QTest::newRow("quote box with its blocks")
            << u"> a\n>\n> b"_qs << u"|quote,left8|a\n|quote,left8|b"_qs;
        // The code block's margin inside a quote is 20, the quote's 8 plus the code box's own 12.
        QTest::newRow("code inside a quote")
            << u"> q\n>\n>     x"_qs << u"|quote,left8|q\n|code,left20|[15px,mono x]"_qs;
        // The body row has one cell for two columns; the missing cell is still built, empty but
        // with its column's right alignment.
        QTest::newRow("table with head, alignment and missing cells")
            << u"| a | b |\n|:-:|--:|\n| 1 |\n"_qs
            << u"|\ntable 2x2\n  |center|[b a]\n  |right|[b b]\n  |center|1\n  |right|\n|"_qs;
        QTest::newRow("rule") << u"a\n\n***\n\nb"_qs << u"|a\n|rule|\n|b"_qs;
        // The reference becomes a superscript link to #fn-1 and the note, numbered like a list
        // item after a rule, ends in a link back to #fnref-1.
        QTest::newRow("footnotes after a rule")
            << u"x[^n]\n\n[^n]: note"_qs
            << u"|x[sup,href=#fn-1 1]\n|rule|\n|list1:1.|note [href=#fnref-1 \u21A9]"_qs;
        QTest::newRow("html block shows its content, not its tags") << u"<div>\nhi\n</div>"_qs << u"|hi"_qs;
        QTest::newRow("html centred paragraph") << u"<p align=\"center\">mid</p>"_qs << u"|center|mid"_qs;
        QTest::newRow("html div aligns the markdown inside")
            << u"<div align=\"right\">\n\n# T\n\ntext\n\n</div>\n\nafter"_qs
            << u"|h1,right|[32px,b T]\n|right|text\n|after"_qs;
        QTest::newRow("html br breaks the line") << u"a<br>b"_qs << u"|a\\nb"_qs;
        QTest::newRow("html inline tags")
            << u"<kbd>K</kbd> H<sub>2</sub>O x<sup>2</sup> <mark>m</mark> <small>s</small> <b>b</b>"_qs
            << u"|[13px,mono K] H[sub 2]O x[sup 2] m [13px s] [b b]"_qs;
        QTest::newRow("html details with its summary, shown open")
            << u"<details>\n<summary>S</summary>\n\nbody\n\n</details>"_qs << u"|[b S]\n|body"_qs;
        // Both the script's code and the comment's text vanish, leaving only the following
        // paragraph.
        QTest::newRow("html script and comments go with their content")
            << u"<script>x()</script>\n\n<!-- note -->\n\nok"_qs << u"|ok"_qs;
        QTest::newRow("html definition list")
            << u"<dl><dt>T</dt><dd>D</dd></dl>"_qs << u"|[b T]\n|indent1|D"_qs;
        QTest::newRow("alert: icon and title word in a quote box, then its text")
            << u"> [!WARNING]\n> Careful"_qs
            << u"|quote,left12|[img=quillory-alert:warning-light <obj>] Warning\n|quote,left12|Careful"_qs;
        QTest::newRow("emoji shortcode") << u"yay :tada:"_qs << u"|yay \U0001F389"_qs;
        // With no image handler set, the picture is replaced by its alt text in italics.
        QTest::newRow("image without handler shows its alt") << u"![a cat](c.png)"_qs << u"|[i a cat]"_qs;
        QTest::newRow("list holding a code block")
            << u"- item\n\n  ```\n  x\n  ```"_qs << u"|list1:disc|item\n|code,left52|[15px,mono x]"_qs;
        // The outer item's own line is kept, empty, before the nested item.
        QTest::newRow("list item starting with a list") << u"- - a"_qs << u"|list1:disc|\n|list2:circle|a"_qs;
    }

    void constructs()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, expected);
        QCOMPARE(render(markdown), expected);
    }

    void tableFormats()
    {
        QTextDocument document;
        // Three columns with a head and one body row, so cell (1, 1) below is a body cell.
        renderInto(&document, u"| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |"_qs);
        QTextTable *table = nullptr;
        for (auto it = document.rootFrame()->begin(); !it.atEnd() && !table; ++it)
            table = qobject_cast<QTextTable *>(it.currentFrame());
        QVERIFY(table);
        const auto widths = table->format().columnWidthConstraints();
        QCOMPARE(widths.size(), 3);
        // Three columns share the width equally, each 100/3 percent.
        for (const auto &width : widths)
            QCOMPARE(width.rawValue(), 100.0 / 3);
        QCOMPARE(table->format().border(), 0.0);
        const QTextTableCellFormat cell = table->cellAt(1, 1).format().toTableCellFormat();
        // Cells are separated only by a 0.5 bottom border, with no top or side borders.
        QCOMPARE(cell.bottomBorder(), 0.5);
        QCOMPARE(cell.topBorder(), 0.0);
        QCOMPARE(cell.leftBorder(), 0.0);
        QCOMPARE(cell.leftPadding(), 12.0);
        QCOMPARE(cell.topPadding(), 8.0);
        // Black here follows from the light scheme the document is built with.
        QCOMPARE(cell.bottomBorderBrush().color(), QColor(Qt::black));
    }

    // However wide or long a table, every cell's text is there. Up to a dozen
    // columns share the width by percentages; more get fixed widths; beyond two
    // dozen the rows are lines of text at fixed tab stops, the columns wrapped in
    // groups, each group after the head row. A table of many cells is several
    // tables of whole rows.
    void largeTablesKeepEveryCell_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        // Tables can number zero because very wide tables become text rows instead.
        QTest::addColumn<int>("tables");    // QTextTables in the document; -1: more than one
        QTest::addColumn<bool>("fixed");    // fixed column widths
        QTest::addColumn<bool>("textRows"); // lines of text at tab stops
        QTest::newRow("narrow") << 3 << 5 << 1 << false << false;
        QTest::newRow("long") << 3 << 1200 << -1 << false << false;
        QTest::newRow("wide") << 20 << 10 << 1 << true << false;
        // 120 columns is beyond two dozen, so this row expects lines of text and no QTextTable at
        // all.
        QTest::newRow("very wide") << 120 << 60 << 0 << true << true;
    }
    void largeTablesKeepEveryCell()
    {
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(int, tables);
        QFETCH(bool, fixed);
        QFETCH(bool, textRows);
        // Head cells are named hN and body cells rRcC, so each cell's text is a unique word the
        // checks below can look for.
        QString markdown = u"|"_qs, rule = u"|"_qs;
        for (int c = 0; c < columns; ++c) {
            markdown += QStringLiteral(" h%1 |").arg(c);
            rule += u" --- |"_qs;
        }
        markdown += u"\n"_qs + rule + u"\n"_qs;
        for (int r = 0; r < rows; ++r) {
            markdown += u"|"_qs;
            for (int c = 0; c < columns; ++c)
                markdown += QStringLiteral(" r%1c%2 |").arg(r).arg(c);
            markdown += u"\n"_qs;
        }
        // A paragraph after the table shows the build goes on past it, whatever form the table
        // took.
        markdown += u"\nafter the table"_qs;
        QTextDocument document;
        PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
        builder.start(MarkdownParser::parse(markdown));
        int slices = 0;
        // Calling buildSome(0) until it returns true drives the sliced build rather than buildAll,
        // the path that splits long and wide tables.
        while (!builder.buildSome(0))
            ++slices;

        const QString text = document.toPlainText();
        QSet<QString> words;
        // Splitting on any white space also separates cells joined by tabs in text rows.
        for (const QString &word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            words.insert(word);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                QVERIFY2(words.contains(QStringLiteral("r%1c%2").arg(r).arg(c)),
                         qPrintable(QStringLiteral("r%1c%2").arg(r).arg(c)));
        }
        for (int c = 0; c < columns; ++c)
            QVERIFY(words.contains(QStringLiteral("h%1").arg(c)));
        QVERIFY(text.endsWith(u"after the table"_qs));

        QList<QTextTable *> found;
        for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
            if (auto *table = qobject_cast<QTextTable *>(it.currentFrame()))
                found.append(table);
        }
        // A tables value of -1 only asks for more than one table, since how a long table is cut is
        // left to the builder.
        if (tables >= 0)
            QCOMPARE(found.size(), tables);
        else
            QVERIFY(found.size() > 1);
        int tableRows = 0;
        for (QTextTable *table : found) {
            tableRows += table->rows();
            // Every piece of a split table keeps all the columns; only rows are divided.
            QCOMPARE(table->columns(), columns);
            for (const QTextLength &width : table->format().columnWidthConstraints())
                QCOMPARE(width.type(), fixed ? QTextLength::FixedLength : QTextLength::PercentageLength);
        }
        if (!found.isEmpty())
            QCOMPARE(tableRows, rows + 1);
        if (textRows) {
            // Every line of the table holds the cells of one group of columns of
            // one row, at the group's tab stops, and stays one line.
            int lines = 0;
            int groupsOfFirstRow = 0;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                // Only lines with a cell name (containing "c") or starting a head row ("h0…")
                // count as table lines.
                if (!block.text().contains(u"c"_qs) && !block.text().startsWith(u"h"_qs))
                    continue;
                if (block.text().startsWith(u"after"_qs))
                    continue;
                ++lines;
                QVERIFY(block.blockFormat().nonBreakableLines());
                const int cells = int(block.text().count(u'\t')) + 1;
                // One tab stop per cell after the first: a line of five cells has four tabs and
                // needs four stops.
                QCOMPARE(block.blockFormat().tabPositions().size(), cells - 1);
                if (block.text().startsWith(u"r0c"_qs))
                    ++groupsOfFirstRow;
            }
            QVERIFY(groupsOfFirstRow > 1);
            // The head row comes again before each group of each band of rows.
            QVERIFY(lines > rows * groupsOfFirstRow);
        }
    }

    // A long paragraph goes on in several blocks, each short enough to lay out in
    // one go, with all of its words in order; one of many inline runs is built over
    // several steps.
    void longParagraphIsBuiltInParts_data()
    {
        QTest::addColumn<QString>("markdown");
        QString plain, marked, unbroken;
        for (int i = 0; i < 6000; ++i) {
            plain += QStringLiteral("word%1 ").arg(i);
            // Every third word is emphasised, so the paragraph is thousands of separate inline
            // runs.
            marked += (i % 3 == 0 ? QStringLiteral("*word%1* ") : QStringLiteral("word%1 ")).arg(i);
        }
        // Three times the block limit with no space, so the split cannot fall between words.
        unbroken = QString(3 * PreviewDocumentBuilder::kMaxBlockChars, u'x');
        QTest::newRow("plain words") << plain + u"Lastword"_qs;
        QTest::newRow("many inline runs") << marked + u"Lastword"_qs;
        // "Lastword" closes each input so the test can check that the tail made it into the
        // document.
        QTest::newRow("one unbroken word") << u"start "_qs + unbroken + u" Lastword"_qs;
        QTest::newRow("in a list item") << u"- "_qs + plain + u"Lastword"_qs;
    }
    void longParagraphIsBuiltInParts()
    {
        QFETCH(QString, markdown);
        QTextDocument document;
        PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
        builder.start(MarkdownParser::parse(markdown));
        while (!builder.buildSome(0)) {
        }
        QString joined;
        int blocks = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            ++blocks;
            // A block's length counts its closing separator, hence the +1 on the limit of twice
            // kMaxBlockChars.
            QVERIFY2(block.length() <= 2 * PreviewDocumentBuilder::kMaxBlockChars + 1,
                     qPrintable(QString::number(block.length())));
            // Only the first part of a list item carries its marker.
            if (block != document.begin())
                QVERIFY(!block.blockFormat().hasProperty(PreviewDocumentBuilder::kListMarkerProperty));
            // Block texts are joined with nothing between them, so the parts must carry the spaces
            // between words themselves or words would merge.
            joined += block.text();
        }
        QVERIFY(blocks > 1);
        QString source = markdown;
        // The emphasis markers and the leading list marker are not text the reader sees, so they
        // are taken out of the expected source.
        source.remove(u'*');
        if (source.startsWith(u"- "_qs))
            source.remove(0, 2);
        // simplified() collapses runs of white space, so the comparison checks words and order
        // rather than exact spacing.
        QCOMPARE(joined.simplified(), source.simplified());
        QVERIFY(joined.endsWith(u"Lastword"_qs));
        // The gap between paragraphs is not left between the parts.
        QCOMPARE(document.begin().blockFormat().bottomMargin(), 0.0);
    }

    void codeBoxPaddingAndColours()
    {
        QTextDocument document;
        // The dark scheme here checks that code text takes its colours from whichever scheme the
        // style was made from.
        PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::darkScheme()));
        builder.start(MarkdownParser::parse(u"```\ncode\n```\n\n> q"_qs));
        builder.buildAll();
        // One box per code block or quote, in document order.
        QCOMPARE(builder.boxes().size(), size_t(2));
        QCOMPARE(builder.boxes()[0].kind, PreviewDocumentBuilder::BoxKind::Code);
        QCOMPARE(builder.boxes()[1].kind, PreviewDocumentBuilder::BoxKind::Quote);
        // A box's firstBlock is a block number, usable with findBlockByNumber.
        const QTextBlock block = document.findBlockByNumber(builder.boxes()[0].firstBlock);
        QCOMPARE(block.text(), u"code"_qs);
        QCOMPARE(block.blockFormat().leftMargin(), 12.0);
        QCOMPARE(block.blockFormat().rightMargin(), 12.0);
        QCOMPARE(block.blockFormat().topMargin(), 10.0);
        QCOMPARE(block.charFormat().fontFamilies().toStringList(), QStringList{u"monospace"_qs});
        // The code's text is in the scheme's onSurface colour, not yet syntax coloured.
        QCOMPARE(block.begin().fragment().charFormat().foreground().color(),
                 ColorScheme::darkScheme().onSurface);
        QCOMPARE(document.findBlockByNumber(builder.boxes()[1].firstBlock).text(), u"q"_qs);
        const PreviewStyle style = PreviewStyle::fromScheme(ColorScheme::darkScheme());
        // An alpha of 153 out of 255 is 60 percent opacity.
        QCOMPARE(style.quoteBackground.alpha(), 153);
        QCOMPARE(style.codeBackground, ColorScheme::darkScheme().surfaceContainerHigh);
    }

    void slicedBuildMatchesWholeBuild()
    {
        QString markdown;
        for (int i = 0; i < 400; ++i)
            markdown +=
                QStringLiteral("## Part %1\n\ntext *%1*[^%1]\n\n- a\n- b\n\n```\ncode\n```\n\n").arg(i);
        // A long list and the footnotes are built a few items per step; the
        // numbers run on across the steps.
        for (int i = 3; i < 103; ++i)
            markdown += QStringLiteral("%1. item\n").arg(i);
        for (int i = 0; i < 400; ++i)
            markdown += QStringLiteral("\n[^%1]: note %1\n").arg(i);
        const QString whole = render(markdown);
        // The list starts at 3, so its hundredth item is 102; the missing 103 below shows no step
        // numbered an item twice.
        QVERIFY(whole.contains(u"|list1:102.|item\n"_qs));
        // Footnotes are numbered from 1 in order of reference, so note 399 is the 400th.
        QVERIFY(whole.contains(u"|list1:400.|note 399"_qs));
        QVERIFY(!whole.contains(u"|list1:103.|item"_qs));
        QTextDocument document;
        PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
        builder.start(MarkdownParser::parse(markdown));
        int slices = 0;
        while (!builder.buildSome(0))
            ++slices;
        // More than ten slices shows the build was in fact split, so the match with the whole
        // build means something.
        QVERIFY(slices > 10);
        QCOMPARE(testdump::dumpDocument(&document), whole);

        // The same in slices from a parse on a worker thread, which hands the nodes
        // over while the build goes on.
        QTextDocument streamed;
        PreviewDocumentBuilder streamBuilder(&streamed, PreviewStyle::fromScheme(ColorScheme::light()));
        streamBuilder.start(MarkdownDocument::parseInBackground(markdown));
        while (!streamBuilder.buildSome(0)) {
        }
        // The nodes come from a parse on another thread, yet the result must match the
        // single-thread whole build exactly.
        QCOMPARE(testdump::dumpDocument(&streamed), whole);
    }

    // The text after a picture that failed starts on a row of its own, without the
    // white space a browser folds away there, whatever kind it is; a kind a browser
    // keeps stays.
    void textAfterFailedPicture_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("after");
        QTest::newRow("space") << u"Before ![](missing.png) after it."_qs << u"after it."_qs;
        QTest::newRow("spaces") << u"Before ![](missing.png)    after it."_qs << u"after it."_qs;
        QTest::newRow("tab") << u"Before ![](missing.png)\tafter it."_qs << u"after it."_qs;
        QTest::newRow("line break") << u"Before ![](missing.png)\nafter it."_qs << u"after it."_qs;
        // In raw HTML the newline and tab after the picture are both white space a browser folds
        // away.
        QTest::newRow("html line break")
            << u"<p>Before <img src=\"missing.png\">\n\tafter it.</p>"_qs << u"after it."_qs;
        QTest::newRow("carriage return")
            << u"<p>Before <img src=\"missing.png\">&#13;after it.</p>"_qs << u"after it."_qs;
        QTest::newRow("form feed") << u"<p>Before <img src=\"missing.png\">&#12;after it.</p>"_qs
                                   << u"after it."_qs;
        QTest::newRow("no-break space")
            << u"Before ![](missing.png)\u00a0after it."_qs << u"\u00a0after it."_qs;
        QTest::newRow("ideographic space")
            << u"Before ![](missing.png)\u3000after it."_qs << u"\u3000after it."_qs;
        QTest::newRow("strong after tab") << u"Before ![](missing.png)\t**after** it."_qs << u"after it."_qs;
        // When only white space follows the picture, the next row is the next paragraph.
        QTest::newRow("nothing but white space") << u"Before ![](missing.png) \t\n\nNext."_qs << u"Next."_qs;
    }

    void textAfterFailedPicture()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, after);
        QTextDocument document;
        PreviewImages images;
        images.setDocument(&document);
        // An unsaved document: a relative picture cannot be found, and fails at once.
        images.setDocumentFile(std::nullopt);
        PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
        builder.setImageHandler(
            [&images](QTextCursor &cursor, const MarkdownNode &image, const QTextCharFormat &format) {
                images.insertImage(cursor, image, format);
            });
        builder.start(MarkdownParser::parse(markdown));
        builder.buildAll();
        QTextBlock row = document.begin();
        // Scans for the failed picture's row; the checks around it need its neighbours.
        while (row.isValid() && !row.text().endsWith(u"image not found"_qs))
            row = row.next();
        QVERIFY(row.isValid());
        // The text before the picture keeps its trailing space, on its own row.
        QCOMPARE(row.previous().text(), u"Before "_qs);
        QVERIFY(row.next().isValid());
        QCOMPARE(row.next().text(), after);
    }

    void readableTextForCopying()
    {
        // A line separator becomes a newline, a no-break space a plain space, and the object
        // replacement character is dropped.
        QCOMPARE(PreviewDocumentBuilder::readableText(u"a\u2028b\u00a0c\ufffc"_qs), u"a\nb c"_qs);
    }

    // Every example of the GFM spec text renders, and what a reader sees holds
    // the words of cmark-gfm's own HTML for it.
    void gfmExamples_data()
    {
        QTest::addColumn<QByteArray>("markdown");
        // The spec files are found through the QUILLORY_SHARED_TESTDATA environment variable.
        const QString root = QString::fromLocal8Bit(qgetenv("QUILLORY_SHARED_TESTDATA")) + u"/gfm/"_qs;
        int files = 0;
        for (const QString &name : {u"spec.txt"_qs, u"extensions.txt"_qs}) {
            QFile file(root + name);
            // A file that will not open is skipped here, but the check after the loop fails unless
            // both were read.
            if (!file.open(QIODevice::ReadOnly))
                continue;
            ++files;
            const QList<QByteArray> lines = file.readAll().split('\n');
            // An example opens with a fence of 32 backticks followed by " example".
            const QByteArray fence = QByteArray(32, '`') + " example";
            int example = 0;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (!lines[i].startsWith(fence))
                    continue;
                QByteArray markdown;
                qsizetype j = i + 1;
                // The Markdown of an example runs up to a line holding only a dot; the expected
                // HTML after it is not used.
                for (; j < lines.size() && lines[j] != "."; ++j)
                    markdown += lines[j] + '\n';
                // The spec files write tabs as a visible character, turned back into tab bytes
                // here before parsing.
                markdown.replace("\xe2\x86\x92", "\t");
                ++example;
                QTest::newRow(qPrintable(QStringLiteral("%1 #%2").arg(name).arg(example))) << markdown;
                while (j < lines.size() && !lines[j].startsWith(QByteArray(32, '`')))
                    ++j;
                // j rests on the closing fence, so the loop's ++i resumes on the line after it.
                i = j;
            }
        }
        QVERIFY2(files == 2, "the GFM spec files are missing");
    }

    void gfmExamples()
    {
        QFETCH(QByteArray, markdown);
        QTextDocument document;
        // The example's bytes are taken as UTF-8 before rendering.
        renderInto(&document, QString::fromUtf8(markdown));
        QString plain;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            plain += block.text() + QLatin1Char(' ');
        // Image descriptions show only as alt text of placeholders, and link
        // targets never show; both still appear in the HTML attributes, which the
        // word list does not include.
        for (const QString &word : htmlWords(markdown))
            QVERIFY2(plain.contains(word), qPrintable(word + u" missing from: "_qs + plain));
    }
};

QTEST_MAIN(TestPreviewDocumentBuilder)
#include "tst_previewdocumentbuilder.moc"
