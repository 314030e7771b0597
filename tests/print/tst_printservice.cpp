// SPDX-License-Identifier: MIT
#include "markdown/markdownparser.h"
#include "print/markdownpdfbuilder.h"
#include "print/printservice.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace quillory;

namespace {

// What poppler-utils read from a PDF: the PDF is checked as a reader sees it.
QString runTool(const QString &program, const QStringList &args)
{
    // Waits at most 60 seconds. A timeout or a nonzero exit gives a bracketed message with the
    // tool's standard error instead of its output, so comparisons fail and show why.
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A word as pdftotext -bbox reports it, with a box in points measured from the page's top-left
// corner. Pages count from 1, so page 0 marks a word that was not found.
struct Word
{
    QString text;
    int page = 0;
    qreal xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Writes the PDF into its own temporary directory, which lives as long as the object. Each
// accessor runs a poppler tool on that file afresh. If the write fails the file is missing and
// every tool reports a failure.
class PdfFile
{
public:
    explicit PdfFile(const QByteArray &pdf)
    {
        m_path = m_dir.filePath(QStringLiteral("out.pdf"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
    }
    QString info() const { return runTool(QStringLiteral("pdfinfo"), {m_path}); }
    QString fonts() const { return runTool(QStringLiteral("pdffonts"), {m_path}); }
    QString text() const { return runTool(QStringLiteral("pdftotext"), {m_path, QStringLiteral("-")}); }
    // One line per embedded picture: page, pixel size, colour, as pdfimages lists them.
    QStringList images() const
    {
        // pdfimages -list prints one row per image object with its page, size and colour columns.
        QStringList rows = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), m_path})
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Two heading lines, then one per picture; a soft mask lists as a picture of its own.
        rows = rows.mid(2);
        // A picture with transparency is listed twice, once for its pixels and once as its smask,
        // so dropping mask rows counts each picture once.
        rows.removeIf([](const QString &row) { return row.contains(QLatin1String(" smask ")); });
        return rows;
    }
    // Reads the count from pdfinfo's "Pages:" line. When the line is missing, toInt of the empty
    // capture gives 0.
    int pages() const
    {
        static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
        return re.match(info()).captured(1).toInt();
    }
    // Every word with its box, in reading order.
    QList<Word> words() const
    {
        // The bbox output is XHTML, with a page element for each page and a word element carrying
        // four coordinates.
        const QString html =
            runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), m_path, QStringLiteral("-")});
        // One pattern matches either a page start or a word, so a single pass in document order
        // keeps the page counter in step with the words.
        static const QRegularExpression pageRe(
            QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                           "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
        QList<Word> words;
        int page = 0;
        for (auto it = pageRe.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(0).startsWith(QLatin1String("<page "))) {
                ++page;
                continue;
            }
            QString t = m.captured(5);
            // Entities are undone with &amp; last, so "&amp;lt;" becomes the literal "&lt;" rather
            // than "<".
            t.replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
            words.append({t, page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                          m.captured(3).toDouble(), m.captured(4).toDouble()});
        }
        return words;
    }
    // Returns the first word equal to the text, which is the earliest in reading order. A missing
    // word gives a default Word with page 0 and a zero box.
    Word word(const QString &text) const
    {
        for (const Word &w : words()) {
            if (w.text == text)
                return w;
        }
        return {};
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// True when `needles` occur in `haystack` in this order.
bool inOrder(const QString &haystack, const QStringList &needles, QString *missing)
{
    // Each search starts just past the previous match, so needles cannot share characters. For
    // example, "ab" with needles {"a", "a"} fails on the second. The first needle not found goes
    // to *missing, and an empty list is always in order.
    qsizetype from = 0;
    for (const QString &needle : needles) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0) {
            *missing = needle;
            return false;
        }
        from = at + needle.size();
    }
    return true;
}

// A failed build's message, or nothing: a check's description either way.
template<typename T> QString messageOf(const Either<T> &result)
{
    return result.isLeft() ? result.leftValue() : QString();
}

// A built PDF's bytes, or none when the build failed.
QByteArray bytesOf(const Either<QByteArray> &result)
{
    return result.isRight() ? result.rightValue() : QByteArray();
}

// A failed build is logged and yields a PdfFile of empty bytes. The poppler tools then fail, and
// the test's own checks report it.
PdfFile markdownPdf(const QString &markdown, const QString &title = QStringLiteral("doc.md"))
{
    const Either<QByteArray> result = PrintService::buildMarkdownDocument(markdown, title);
    if (result.isLeft())
        qWarning() << result.leftValue();
    return PdfFile(bytesOf(result));
}

} // namespace

class TestPrintService : public QObject
{
    Q_OBJECT

private slots:
    // With no file the default name is used. A path keeps its last segment, dots and all. A path
    // ending in a slash has an empty last segment and also falls back to the default.
    void documentTitle_data()
    {
        QTest::addColumn<std::optional<QString>>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("untitled") << std::optional<QString>() << QStringLiteral("Quillory Document");
        QTest::newRow("file") << std::optional<QString>(QStringLiteral("/home/u/notes/Plan.v2.md"))
                              << QStringLiteral("Plan.v2.md");
        QTest::newRow("empty last segment") << std::optional<QString>(QStringLiteral("/home/u/notes/"))
                                            << QStringLiteral("Quillory Document");
    }
    void documentTitle()
    {
        QFETCH(std::optional<QString>, file);
        QFETCH(QString, title);
        QCOMPARE(PrintService::documentTitle(file), title);
    }

    // The loader records each path it is asked for. The first build, even a plain source listing,
    // reads all five faces in this order. Later builds of either kind read none, so the count
    // stays at 5.
    void fontsLoadOncePerProcess()
    {
        PrintService::resetFontCache();
        QStringList reads;
        PrintService::setAssetLoader([&reads](const QString &path) {
            reads.append(path);
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return PrintService::Asset{file.readAll(), {}};
        });
        QVERIFY(PrintService::buildSourceDocument(QStringLiteral("a"), QStringLiteral("t")).isRight());
        QCOMPARE(reads, QStringList({QStringLiteral(":/assets/fonts/DejaVuSans.ttf"),
                                     QStringLiteral(":/assets/fonts/DejaVuSans-Bold.ttf"),
                                     QStringLiteral(":/assets/fonts/DejaVuSans-Oblique.ttf"),
                                     QStringLiteral(":/assets/fonts/DejaVuSans-BoldOblique.ttf"),
                                     QStringLiteral(":/assets/fonts/DejaVuSansMono.ttf")}));
        // Both kinds of printout after that read nothing again.
        QVERIFY(PrintService::buildMarkdownDocument(QStringLiteral("# a"), QStringLiteral("t")).isRight());
        QVERIFY(PrintService::buildSourceDocument(QStringLiteral("b"), QStringLiteral("t")).isRight());
        QCOMPARE(reads.size(), 5);
        // Restored so that no later build calls a lambda holding a reference to this function's
        // local list.
        PrintService::setAssetLoader({});
    }

    // Only the two Oblique faces fail. The message names DejaVuSans-Oblique.ttf, the first of them
    // in load order.
    void missingFontFailsThePrint()
    {
        PrintService::resetFontCache();
        PrintService::setAssetLoader([](const QString &path) {
            if (path.endsWith(QLatin1String("Oblique.ttf")))
                return PrintService::Asset{{}, QStringLiteral("Cannot load the font %1: gone").arg(path)};
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            return PrintService::Asset{file.readAll(), {}};
        });
        const Either<QByteArray> result =
            PrintService::buildMarkdownDocument(QStringLiteral("text"), QStringLiteral("t"));
        QVERIFY(result.isLeft());
        QVERIFY2(result.leftValue().contains(QLatin1String("DejaVuSans-Oblique.ttf")),
                 qPrintable(result.leftValue()));
        // Once the asset is back, printing works again.
        PrintService::setAssetLoader({});
        QVERIFY(PrintService::buildMarkdownDocument(QStringLiteral("text"), QStringLiteral("t")).isRight());
    }

    void sourceListing()
    {
        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines.append(QStringLiteral("line %1 <a href=\"x\">&amp;</a> 'q'").arg(i));
        lines[10] =
            QStringLiteral("long ") + QStringLiteral("0123456789").repeated(20) + QStringLiteral(" end");
        const Either<QByteArray> result =
            PrintService::buildSourceDocument(lines.join(QLatin1Char('\n')), QStringLiteral("src.md"));
        QVERIFY(result.isRight());
        const PdfFile pdf(result.rightValue());
        const QString info = pdf.info();
        QVERIFY2(info.contains(QLatin1String("Page size:       612 x 792 pts (letter)")), qPrintable(info));
        QVERIFY2(info.contains(QLatin1String("Title:           src.md")), qPrintable(info));
        QVERIFY(info.contains(QLatin1String("CreationDate:")));
        const QString fonts = pdf.fonts();
        // pdffonts must list the mono face as an embedded CID TrueType font with Identity-H
        // encoding.
        QVERIFY2(fonts.contains(QRegularExpression(
                     QStringLiteral("DejaVuSansMono\\s+CID TrueType\\s+Identity-H\\s+yes"))),
                 qPrintable(fonts));
        // Mono 9.5 with 2 points between lines: 62 lines fit the 720-point area.
        QCOMPARE(pdf.pages(), 3);
        QString missing;
        const QString text = pdf.text();
        // The long line is left out of the order check because wrapping splits its digits across
        // printed lines.
        QVERIFY2(inOrder(text, lines.mid(0, 10) + lines.mid(11), &missing), qPrintable(missing));
        // The long line wraps at the right margin: nothing is cut off.
        for (const Word &w : pdf.words())
            QVERIFY2(w.xMax <= 612 - 36 + 0.5 && w.xMin >= 36 - 0.5, qPrintable(w.text));
        // "end" is the last piece of the wrapped line, so finding it shows that the tail was not
        // cut off.
        QVERIFY(text.contains(QLatin1String("end")));
        QCOMPARE(pdf.word(QStringLiteral("line")).xMin, 36.0);
        QVERIFY(qAbs(pdf.word(QStringLiteral("line")).yMin - 36) < 2);
    }

    void emptyDocuments()
    {
        // Both kinds of printout of an empty text give one blank page, not zero pages or a
        // failure.
        for (bool rendered : {false, true}) {
            const Either<QByteArray> result =
                rendered ? PrintService::buildMarkdownDocument({}, QStringLiteral("e"))
                         : PrintService::buildSourceDocument({}, QStringLiteral("e"));
            QVERIFY(result.isRight());
            const PdfFile pdf(result.rightValue());
            QCOMPARE(pdf.pages(), 1);
            QCOMPARE(pdf.text().trimmed(), QString());
        }
    }

    void renderedText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        // Entities in prose are decoded, with &amp; becoming & and &copy; becoming ©. Literal "<"
        // and "&" in prose, in the fenced block and in inline code print as typed.
        QTest::newRow("special characters kept")
            << QStringLiteral("a < b && \"c\" 'd' &amp; &copy;\n\n```\nx<y && \"z\"\n```\n\n`<b>&`")
            << QStringList{QStringLiteral("a < b && \"c\" 'd' & ©"), QStringLiteral("x<y && \"z\""),
                           QStringLiteral("<b>&")}
            << QStringList{QStringLiteral("&amp;"), QStringLiteral("&lt;")};
        // The printout numbers the list from 1 even though the source starts at 5.
        QTest::newRow("ordered list from 5")
            << QStringLiteral("5. five\n6. six\n7. seven\n")
            << QStringList{QStringLiteral("1."),  QStringLiteral("five"), QStringLiteral("2."),
                           QStringLiteral("six"), QStringLiteral("3."),   QStringLiteral("seven")}
            << QStringList{QStringLiteral("5."), QStringLiteral("6.")};
        // Alt text is shown in brackets, and a picture with empty alt prints nothing, not "[image:
        // ]". File names never appear.
        QTest::newRow("images") << QStringLiteral("![the alt](a.png) and ![](b.png)\n\n![block](c.png)")
                                << QStringList{QStringLiteral("[image: the alt] and"),
                                               QStringLiteral("[image: block]")}
                                << QStringList{QStringLiteral("a.png"), QStringLiteral("[image: ]")};
        QTest::newRow("link text only")
            << QStringLiteral("see [the docs](https://example.com/x) now")
            << QStringList{QStringLiteral("see the docs now")} << QStringList{QStringLiteral("example.com")};
        // Task checkboxes print without their bracket markers.
        QTest::newRow("task list") << QStringLiteral("- [x] done\n- [ ] open\n")
                                   << QStringList{QStringLiteral("done"), QStringLiteral("open")}
                                   << QStringList{QStringLiteral("[x]"), QStringLiteral("[ ]")};
        // The reference prints as the number 1 attached to the text, and the note is listed as
        // "1.".
        QTest::newRow("footnotes") << QStringLiteral("Text[^n] here.\n\n[^n]: The note.\n")
                                   << QStringList{QStringLiteral("Text1 here."), QStringLiteral("1."),
                                                  QStringLiteral("The note.")}
                                   << QStringList{QStringLiteral("[^n]")};
        // The soft break after "one" and the hard break made by the two spaces after "two" both
        // come out as line ends in the extracted text.
        QTest::newRow("soft and hard breaks")
            << QStringLiteral("one\ntwo  \nthree") << QStringList{QStringLiteral("one\ntwo\nthree")}
            << QStringList();
        QTest::newRow("raw html block shows its content")
            << QStringLiteral("<div class=\"x\">\nhi\n</div>\n") << QStringList{QStringLiteral("hi")}
            << QStringList{QStringLiteral("<div")};
        // Alignment markers in the delimiter row shape the cells but never print.
        QTest::newRow("table") << QStringLiteral("| A | B |\n|--:|:-:|\n| 1 | 2 |\n| 3 | 4 |\n")
                               << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1"),
                                              QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}
                               << QStringList();
        // Text beside a nested list prints piece by piece, each a paragraph.
        QTest::newRow("nested item text")
            << QStringLiteral("- lead **bold** tail\n  - inner\n")
            << QStringList{QStringLiteral("lead\nbold\ntail"), QStringLiteral("inner")} << QStringList();
        // Nesting deeper than the page is wide is drawn at the deepest indent that
        // fits: no text goes missing.
        QTest::newRow("60 nested quotes")
            << QString(60, QLatin1Char('>')) + QStringLiteral(" Deepest words.\n")
            << QStringList{QStringLiteral("Deepest words.")} << QStringList();
        // Each level is indented two more spaces; level 3, for example, is six spaces and "-
        // item3".
        QString list;
        for (int level = 0; level < 30; ++level)
            list += QString(level * 2, QLatin1Char(' ')) + QStringLiteral("- item%1\n").arg(level);
        QTest::newRow("30 nested list levels")
            << list
            << QStringList{QStringLiteral("item0"), QStringLiteral("item15"), QStringLiteral("item29")}
            << QStringList();
        // The 40 quote markers sit on a continuation line indented 8 spaces, so the quote belongs
        // inside item "d", four lists deep.
        QTest::newRow("quotes in a deep list")
            << QStringLiteral("- a\n  - b\n    - c\n      - d\n\n        ") + QString(40, QLatin1Char('>')) +
                   QStringLiteral(" Quoted deep.\n")
            << QStringList{QStringLiteral("d"), QStringLiteral("Quoted deep.")} << QStringList();
    }
    // Expected strings may contain "\n", which must match a printed line break exactly.
    void renderedText()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        const PdfFile pdf = markdownPdf(markdown);
        const QString text = pdf.text();
        QString missing;
        QVERIFY2(inOrder(text, expected, &missing),
                 qPrintable(QStringLiteral("%1 not in:\n%2").arg(missing, text)));
        for (const QString &a : absent)
            QVERIFY2(!text.contains(a), qPrintable(a));
    }

    void renderedGeometry()
    {
        const PdfFile pdf = markdownPdf(
            QStringLiteral("# Alpha\n\nBody text\n\n## Beta\n\n### Gamma\n\n- one\n  - two\n    - three\n\n"
                           "```\ncodeline\n```\n\n> quoted\n\n| Cell |\n|---|\n| Data |\n"));
        const QString info = pdf.info();
        QVERIFY2(info.contains(QLatin1String("Page size:       612 x 792 pts (letter)")), qPrintable(info));
        QVERIFY2(info.contains(QLatin1String("Title:           doc.md")), qPrintable(info));

        // Sizes: a word box is about 1.16 em high in DejaVu.
        const auto em = [&](const QString &w) { return (pdf.word(w).yMax - pdf.word(w).yMin) / 1.164; };
        QVERIFY2(qAbs(em(QStringLiteral("Alpha")) - 22) < 0.5,
                 qPrintable(QString::number(em(QStringLiteral("Alpha")))));
        QVERIFY(qAbs(em(QStringLiteral("Beta")) - 18) < 0.5);
        QVERIFY(qAbs(em(QStringLiteral("Gamma")) - 15) < 0.5);
        QVERIFY(qAbs(em(QStringLiteral("Body")) - 11) < 0.5);
        // The first heading starts 12 points below the 40-point margin.
        QVERIFY2(qAbs(pdf.word(QStringLiteral("Alpha")).yMin - 52) < 1,
                 qPrintable(QString::number(pdf.word(QStringLiteral("Alpha")).yMin)));
        // The first heading begins exactly at the 40-point left margin.
        QCOMPARE(pdf.word(QStringLiteral("Alpha")).xMin, 40.0);

        // Nested lists step in 32 points a level: padding 12 and a 20-point marker box.
        QVERIFY(qAbs(pdf.word(QStringLiteral("one")).xMin - 72) < 0.5);
        QVERIFY(qAbs(pdf.word(QStringLiteral("two")).xMin - 104) < 0.5);
        QVERIFY(qAbs(pdf.word(QStringLiteral("three")).xMin - 136) < 0.5);
        int bullets = 0;
        for (const Word &w : pdf.words()) {
            if (w.text == QStringLiteral("\u2022")) {
                // The bullet sits after the 12-point padding, at 40 + 12 = 52, and moves by 32 per
                // level.
                QVERIFY(qAbs(w.xMin - (52 + 32 * bullets)) < 0.5);
                ++bullets;
            }
        }
        QCOMPARE(bullets, 3);

        // Code block padded 8, quote 10 from its bar, table cells 5.
        QVERIFY(qAbs(pdf.word(QStringLiteral("codeline")).xMin - 48) < 0.5);
        QVERIFY(qAbs(em(QStringLiteral("codeline")) - 9) < 0.5);
        QVERIFY(qAbs(pdf.word(QStringLiteral("quoted")).xMin - 50) < 0.5);
        QVERIFY(qAbs(pdf.word(QStringLiteral("Cell")).xMin - 45) < 0.5);
        QVERIFY(qAbs(em(QStringLiteral("Data")) - 10) < 0.5);
    }

    void renderedFonts()
    {
        const PdfFile pdf =
            markdownPdf(QStringLiteral("Plain **bold** *italic* ***both*** `code`\n\n## Head `mono`\n"));
        const QString fonts = pdf.fonts();
        // The trailing space in each name stops "DejaVuSans" from matching "DejaVuSans-Bold" or
        // "DejaVuSansMono" in pdffonts' columns.
        for (const char *name : {"DejaVuSans ", "DejaVuSans-Bold ", "DejaVuSans-Oblique ",
                                 "DejaVuSans-BoldOblique ", "DejaVuSansMono "}) {
            const QRegularExpression embedded(QRegularExpression::escape(QLatin1String(name)) +
                                              QStringLiteral("\\s*CID TrueType\\s+Identity-H\\s+yes"));
            QVERIFY2(fonts.contains(embedded), qPrintable(QLatin1String(name) + fonts));
        }
        // Only the glyphs used travel with the document, not the whole fonts.
        QFile file(QStringLiteral(":/assets/fonts/DejaVuSans.ttf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.size() > 500000);
        // The regular face alone is over 500000 bytes, so a finished file under 100000 bytes shows
        // that only subsets were embedded. An empty title is accepted.
        const Either<QByteArray> result =
            PrintService::buildMarkdownDocument(QStringLiteral("Plain **bold** *italic*"), {});
        QVERIFY2(bytesOf(result).size() < 100000, qPrintable(QString::number(bytesOf(result).size())));
    }

    // A 200-line block is far taller than a page, so it must be split. The order check shows that
    // no line is lost or repeated at the breaks.
    void longCodeBlockIsSplitAcrossPages()
    {
        QStringList lines;
        for (int i = 1; i <= 200; ++i)
            lines.append(QStringLiteral("code%1").arg(i));
        const PdfFile pdf = markdownPdf(QStringLiteral("intro\n\n```\n") + lines.join(QLatin1Char('\n')) +
                                        QStringLiteral("\n```\n\noutro\n"));
        QVERIFY(pdf.pages() >= 3);
        QString missing;
        QVERIFY2(inOrder(pdf.text(),
                         QStringList{QStringLiteral("intro")} + lines + QStringList{QStringLiteral("outro")},
                         &missing),
                 qPrintable(missing));
    }

    void gfmSpecExports()
    {
        // The spec file is found through the QUILLORY_SHARED_TESTDATA environment variable. The
        // test fails if that variable does not lead to it.
        QFile file(QString::fromLocal8Bit(qgetenv("QUILLORY_SHARED_TESTDATA")) +
                   QStringLiteral("/gfm/spec.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString markdown = QString::fromUtf8(file.readAll());
        const Either<QByteArray> result =
            PrintService::buildMarkdownDocument(markdown, QStringLiteral("spec.txt"));
        QVERIFY2(result.isRight(), qPrintable(messageOf(result)));
        QStringList headings;
        // Headings are taken from the parser's own tree as two-character element names starting
        // with 'h'. Their text is simplified the same way as the printout.
        for (const MarkdownNode &node : MarkdownParser::parse(markdown)) {
            if (node.isElement() && node.tag.name().size() == 2 &&
                node.tag.name().startsWith(QLatin1Char('h')))
                headings.append(node.textContent().simplified());
        }
        QVERIFY(headings.size() > 20);
        const PdfFile pdf(result.rightValue());
        QVERIFY(pdf.pages() > 50);
        QString missing;
        QString text = pdf.text();
        // Line breaks become spaces before simplifying, so a heading that wraps across printed
        // lines still matches as one phrase.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QVERIFY2(inOrder(text.simplified(), headings, &missing), qPrintable(missing));
    }

    // A printout built on a worker thread (the parse on a thread of its own,
    // streaming blocks to the layout) is the printout laid out in one piece on
    // this thread: the same text, in the same places, on the same pages.
    void builtOnAWorkerEqualsBuiltHere()
    {
        QString markdown;
        for (int i = 0; i < 300; ++i)
            markdown += QStringLiteral("## Part %1\n\nSome *text* for part %1 with `code` and **bold**.\n\n"
                                       "| a | b |\n|---|---|\n| %1 | x |\n\n- item %1\n- more\n\n"
                                       "```cpp\nint f%1() { return %1; }\n```\n\n")
                            .arg(i);
        // Arguments: the text, the title, true for a rendered printout, and no file path.
        const Either<PrintService::Job> job =
            PrintService::prepare(markdown, QStringLiteral("doc.md"), true, std::nullopt);
        QVERIFY2(job.isRight(), qPrintable(messageOf(job)));

        // Here, in one piece: every block made first, then laid out.
        const MarkdownPdfBuilder builder(job.rightValue().theme);
        // The reference uses the job's theme, letter pages and the 40-point margins that rendered
        // printouts use, and lays out every block built before the PDF.
        const PdfDocument whole(QStringLiteral("doc.md"), QPageSize(QPageSize::Letter),
                                QMarginsF(40, 40, 40, 40),
                                builder.buildBlocks(MarkdownParser::parse(markdown)));
        const Either<QByteArray> here = whole.save();
        QVERIFY(here.isRight());

        std::optional<Either<QByteArray>> there;
        std::thread worker([&] { there.emplace(PrintService::build(job.rightValue())); });
        worker.join();
        QVERIFY2(there->isRight(), qPrintable(messageOf(*there)));

        const PdfFile a(here.rightValue()), b(there->rightValue());
        QVERIFY(a.pages() > 10);
        QCOMPARE(b.pages(), a.pages());
        QCOMPARE(b.text(), a.text());
        const QList<Word> wordsA = a.words(), wordsB = b.words();
        QCOMPARE(wordsB.size(), wordsA.size());
        // Every 97th word is sampled (0, 97, 194 and so on), and each must match on page and
        // height.
        for (qsizetype i = 0; i < wordsA.size(); i += 97) {
            QCOMPARE(wordsB[i].page, wordsA[i].page);
            QCOMPARE(wordsB[i].yMin, wordsA[i].yMin);
        }
    }

    // Two printouts at once on two threads (the window's and a headless one, or
    // two windows) do not disturb each other.
    void buildsOnTwoThreadsAtOnce()
    {
        QString markdown;
        for (int i = 0; i < 120; ++i)
            markdown += QStringLiteral("Paragraph %1 with **bold** and *italic* words.\n\n").arg(i);
        const Either<PrintService::Job> job =
            PrintService::prepare(markdown, QStringLiteral("doc.md"), true, std::nullopt);
        QVERIFY(job.isRight());
        // The expected text comes from a build on this thread. Both threads then build from the
        // same job at the same time.
        const QString expected = PdfFile(bytesOf(PrintService::build(job.rightValue()))).text();
        std::optional<Either<QByteArray>> one, two;
        std::thread first([&] { one.emplace(PrintService::build(job.rightValue())); });
        std::thread second([&] { two.emplace(PrintService::build(job.rightValue())); });
        first.join();
        second.join();
        QCOMPARE(PdfFile(bytesOf(*one)).text(), expected);
        QCOMPARE(PdfFile(bytesOf(*two)).text(), expected);
    }

    // Progress counts the blocks laid out; the total is known once the parse has
    // ended, and the last report is the whole. A "no" abandons the build.
    void progressAndAbandon()
    {
        QString markdown;
        for (int i = 0; i < 400; ++i)
            markdown += QStringLiteral("Paragraph %1.\n\n").arg(i);
        const Either<PrintService::Job> job =
            PrintService::prepare(markdown, QStringLiteral("doc.md"), true, std::nullopt);
        QVERIFY(job.isRight());
        QList<std::pair<qint64, qint64>> reports;
        // The callback receives blocks done and the total, and returning true lets the build go
        // on.
        const Either<QByteArray> done = PrintService::build(job.rightValue(), [&](qint64 d, qint64 t) {
            reports.append({d, t});
            return true;
        });
        QVERIFY(done.isRight());
        QVERIFY(reports.size() > 100);
        for (qsizetype i = 1; i < reports.size(); ++i) {
            QVERIFY(reports[i].first >= reports[i - 1].first);
            // A total of 0 means the parse has not ended yet, so the bound is only checked once a
            // total exists.
            if (reports[i].second > 0)
                QVERIFY(reports[i].first <= reports[i].second);
        }
        // A paragraph and its gap after it, for each.
        QCOMPARE(reports.constLast(), std::make_pair(qint64(800), qint64(800)));

        int calls = 0;
        const Either<QByteArray> abandoned =
            PrintService::build(job.rightValue(), [&](qint64, qint64) { return ++calls < 20; });
        QVERIFY(abandoned.isLeft());
        QCOMPARE(calls, 20);

        // A source-mode job honours the callback too: refusing at the first report abandons it.
        PrintService::Job source = job.rightValue();
        source.rendered = false;
        QVERIFY(PrintService::build(source, [](qint64, qint64) { return false; }).isLeft());
    }

    // Pictures from files beside the document and data: addresses are embedded,
    // shrunk to the text width; web pictures and missing files keep their
    // description. Raw HTML pictures follow the same road.
    void picturesArePrinted_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("relative file")
            << u"Before\n\n![a dot](pics/dot.png)\n\nAfter"_qs << 1 << QStringList{u"Before"_qs, u"After"_qs}
            << QStringList{u"[image:"_qs};
        QTest::newRow("inside a paragraph, text around")
            << u"Left ![a dot](pics/dot.png) right"_qs << 1 << QStringList{u"Left"_qs, u"right"_qs}
            << QStringList{u"[image:"_qs};
        QTest::newRow("html, centred, in a link")
            << u"<p align=\"center\"><a href=\"https://x.org\"><img src=\"pics/dot.png\" alt=\"Logo\" "
               "width=\"50\"></a></p>\n\nText"_qs
            << 1 << QStringList{u"Text"_qs} << QStringList{u"[image:"_qs, u"<img"_qs};
        QTest::newRow("wide picture")
            << u"![wide](pics/wide.png)"_qs << 1 << QStringList() << QStringList{u"[image:"_qs};
        QTest::newRow("in a list and a table")
            << u"- ![dot](pics/dot.png)\n\n| A |\n|---|\n| ![dot](pics/dot.png) |\n"_qs << 2
            << QStringList{u"A"_qs} << QStringList{u"[image:"_qs};
        QTest::newRow("web picture") << u"![remote](https://example.com/a.png)"_qs << 0
                                     << QStringList{u"[image: remote]"_qs} << QStringList();
        QTest::newRow("missing file")
            << u"![gone](pics/none.png)"_qs << 0 << QStringList{u"[image: gone]"_qs} << QStringList();
        QTest::newRow("not a picture")
            << u"![junk](pics/junk.png)"_qs << 0 << QStringList{u"[image: junk]"_qs} << QStringList();
        // "%1" is replaced by the test with dot.png's bytes in base64 before the build.
        QTest::newRow("data address")
            << u"![inline](data:image/png;base64,%1)"_qs << 1 << QStringList() << QStringList{u"[image:"_qs};
    }
    void picturesArePrinted()
    {
        QFETCH(QString, markdown);
        QFETCH(int, pictures);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        // The folder holds a 40 by 30 red dot, a 3000 by 300 blue strip and a text file named like
        // a PNG. The build is told the document lives in this folder, so "pics/..." resolves
        // beside it.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pics")));
        QImage dot(40, 30, QImage::Format_RGB32);
        dot.fill(Qt::red);
        QVERIFY(dot.save(dir.filePath(QStringLiteral("pics/dot.png"))));
        QImage wide(3000, 300, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        QVERIFY(wide.save(dir.filePath(QStringLiteral("pics/wide.png"))));
        QFile junk(dir.filePath(QStringLiteral("pics/junk.png")));
        QVERIFY(junk.open(QIODevice::WriteOnly) && junk.write("not a picture") > 0);
        junk.close();
        if (markdown.contains(u"%1"_qs)) {
            QFile png(dir.filePath(QStringLiteral("pics/dot.png")));
            QVERIFY(png.open(QIODevice::ReadOnly));
            markdown = markdown.arg(QString::fromLatin1(png.readAll().toBase64()));
        }

        const Either<QByteArray> result =
            PrintService::buildMarkdownDocument(markdown, u"doc.md"_qs, dir.filePath(u"doc.md"_qs));
        QVERIFY2(result.isRight(), qPrintable(messageOf(result)));
        const PdfFile pdf(result.rightValue());
        const QStringList images = pdf.images();
        QCOMPARE(images.size(), pictures);
        const QString text = pdf.text();
        for (const QString &words : shown)
            QVERIFY2(text.contains(words), qPrintable(words + u" missing from: "_qs + text));
        for (const QString &words : absent)
            QVERIFY2(!text.contains(words), qPrintable(words + u" found in: "_qs + text));
        // Worked out: 612 minus two 40-point margins gives 532 points. That is 532 / 72 × 300 =
        // 2216.7, so 2217 pixels.
        if (qstrcmp(QTest::currentDataTag(), "wide picture") == 0) {
            // Held at 300 dots per inch of the 532-point text width, not at its 3000 pixels.
            QVERIFY2(images.constFirst().contains(QLatin1String(" 2217 ")), qPrintable(images.constFirst()));
        }
    }

    // The listing is laid out in pieces (so its progress can be told) and comes out
    // as it does in one piece: the same lines in the same places on the same pages.
    void sourceListingInPiecesEqualsOnePiece()
    {
        QString text;
        for (int i = 0; i < 1000; ++i)
            text += (i % 9 == 0 ? QString() : QStringLiteral("line %1 ").arg(i).repeated(1 + i % 23)) +
                    (i % 2 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        const Either<PrintService::Job> job =
            PrintService::prepare(text, QStringLiteral("doc.md"), false, std::nullopt);
        QVERIFY(job.isRight());
        // The reference is one mono span at 9.5 points with 2 points between lines, with CRLF
        // turned into LF and 36-point margins.
        TextSpan span;
        span.style.families = job.rightValue().theme.mono();
        span.style.size = 9.5;
        span.style.lineSpacing = 2.0;
        span.text = text;
        span.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        const PdfDocument whole(QStringLiteral("doc.md"), QPageSize(QPageSize::Letter),
                                QMarginsF(36, 36, 36, 36), {pdf::richText(span, true)});
        QList<std::pair<qint64, qint64>> reports;
        const Either<QByteArray> pieces =
            PrintService::build(job.rightValue(), [&](qint64 done, qint64 total) {
                reports.append({done, total});
                return true;
            });
        const PdfFile a(bytesOf(whole.save())), b(bytesOf(pieces));
        QVERIFY(a.pages() > 20);
        QCOMPARE(b.pages(), a.pages());
        const QList<Word> wordsA = a.words(), wordsB = b.words();
        QCOMPARE(wordsB.size(), wordsA.size());
        // Every word is compared, not a sample: text, page and vertical position.
        for (qsizetype i = 0; i < wordsA.size(); ++i) {
            QCOMPARE(wordsB[i].text, wordsA[i].text);
            QCOMPARE(wordsB[i].page, wordsA[i].page);
            QCOMPARE(wordsB[i].yMin, wordsA[i].yMin);
        }
        QVERIFY(reports.size() > 5);
        // The last report has done equal to total, so progress ends at the whole.
        QCOMPARE(reports.constLast().first, reports.constLast().second);
    }
};

QTEST_MAIN(TestPrintService)
#include "tst_printservice.moc"
