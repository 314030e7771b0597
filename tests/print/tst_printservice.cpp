// SPDX-License-Identifier: MIT
#include "markdown/markdownparser.h"
#include "print/printservice.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillory;

namespace {

// What poppler-utils read from a PDF: the PDF is checked as a reader sees it.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct Word
{
    QString text;
    int page = 0;
    qreal xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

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
    int pages() const
    {
        static const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
        return re.match(info()).captured(1).toInt();
    }
    // Every word with its box, in reading order.
    QList<Word> words() const
    {
        const QString html =
            runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), m_path, QStringLiteral("-")});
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
            t.replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
            words.append({t, page, m.captured(1).toDouble(), m.captured(2).toDouble(),
                          m.captured(3).toDouble(), m.captured(4).toDouble()});
        }
        return words;
    }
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

PdfFile markdownPdf(const QString &markdown, const QString &title = QStringLiteral("doc.md"))
{
    const PdfResult result = PrintService::buildMarkdownDocument(markdown, title);
    if (!result.ok())
        qWarning() << result.error;
    return PdfFile(result.pdf);
}

} // namespace

class TestPrintService : public QObject
{
    Q_OBJECT

private slots:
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
        QVERIFY(PrintService::buildSourceDocument(QStringLiteral("a"), QStringLiteral("t")).ok());
        QCOMPARE(reads, QStringList({QStringLiteral(":/assets/fonts/DejaVuSans.ttf"),
                                     QStringLiteral(":/assets/fonts/DejaVuSans-Bold.ttf"),
                                     QStringLiteral(":/assets/fonts/DejaVuSans-Oblique.ttf"),
                                     QStringLiteral(":/assets/fonts/DejaVuSans-BoldOblique.ttf"),
                                     QStringLiteral(":/assets/fonts/DejaVuSansMono.ttf")}));
        // Both kinds of printout after that read nothing again.
        QVERIFY(PrintService::buildMarkdownDocument(QStringLiteral("# a"), QStringLiteral("t")).ok());
        QVERIFY(PrintService::buildSourceDocument(QStringLiteral("b"), QStringLiteral("t")).ok());
        QCOMPARE(reads.size(), 5);
        PrintService::setAssetLoader({});
    }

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
        const PdfResult result =
            PrintService::buildMarkdownDocument(QStringLiteral("text"), QStringLiteral("t"));
        QVERIFY(!result.ok());
        QVERIFY(result.pdf.isEmpty());
        QVERIFY2(result.error.contains(QLatin1String("DejaVuSans-Oblique.ttf")), qPrintable(result.error));
        // Once the asset is back, printing works again.
        PrintService::setAssetLoader({});
        QVERIFY(PrintService::buildMarkdownDocument(QStringLiteral("text"), QStringLiteral("t")).ok());
    }

    void sourceListing()
    {
        QStringList lines;
        for (int i = 1; i <= 150; ++i)
            lines.append(QStringLiteral("line %1 <a href=\"x\">&amp;</a> 'q'").arg(i));
        lines[10] =
            QStringLiteral("long ") + QStringLiteral("0123456789").repeated(20) + QStringLiteral(" end");
        const PdfResult result =
            PrintService::buildSourceDocument(lines.join(QLatin1Char('\n')), QStringLiteral("src.md"));
        QVERIFY(result.ok());
        const PdfFile pdf(result.pdf);
        const QString info = pdf.info();
        QVERIFY2(info.contains(QLatin1String("Page size:       612 x 792 pts (letter)")), qPrintable(info));
        QVERIFY2(info.contains(QLatin1String("Title:           src.md")), qPrintable(info));
        QVERIFY(info.contains(QLatin1String("CreationDate:")));
        const QString fonts = pdf.fonts();
        QVERIFY2(fonts.contains(QRegularExpression(
                     QStringLiteral("DejaVuSansMono\\s+CID TrueType\\s+Identity-H\\s+yes"))),
                 qPrintable(fonts));
        // Mono 9.5 with 2 points between lines: 62 lines fit the 720-point area.
        QCOMPARE(pdf.pages(), 3);
        QString missing;
        const QString text = pdf.text();
        QVERIFY2(inOrder(text, lines.mid(0, 10) + lines.mid(11), &missing), qPrintable(missing));
        // The long line wraps at the right margin: nothing is cut off.
        for (const Word &w : pdf.words())
            QVERIFY2(w.xMax <= 612 - 36 + 0.5 && w.xMin >= 36 - 0.5, qPrintable(w.text));
        QVERIFY(text.contains(QLatin1String("end")));
        QCOMPARE(pdf.word(QStringLiteral("line")).xMin, 36.0);
        QVERIFY(qAbs(pdf.word(QStringLiteral("line")).yMin - 36) < 2);
    }

    void emptyDocuments()
    {
        for (bool rendered : {false, true}) {
            const PdfResult result = rendered ? PrintService::buildMarkdownDocument({}, QStringLiteral("e"))
                                              : PrintService::buildSourceDocument({}, QStringLiteral("e"));
            QVERIFY(result.ok());
            const PdfFile pdf(result.pdf);
            QCOMPARE(pdf.pages(), 1);
            QCOMPARE(pdf.text().trimmed(), QString());
        }
    }

    void renderedText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("special characters kept")
            << QStringLiteral("a < b && \"c\" 'd' &amp; &copy;\n\n```\nx<y && \"z\"\n```\n\n`<b>&`")
            << QStringList{QStringLiteral("a < b && \"c\" 'd' & ©"), QStringLiteral("x<y && \"z\""),
                           QStringLiteral("<b>&")}
            << QStringList{QStringLiteral("&amp;"), QStringLiteral("&lt;")};
        QTest::newRow("ordered list from 5")
            << QStringLiteral("5. five\n6. six\n7. seven\n")
            << QStringList{QStringLiteral("1."),  QStringLiteral("five"), QStringLiteral("2."),
                           QStringLiteral("six"), QStringLiteral("3."),   QStringLiteral("seven")}
            << QStringList{QStringLiteral("5."), QStringLiteral("6.")};
        QTest::newRow("images") << QStringLiteral("![the alt](a.png) and ![](b.png)\n\n![block](c.png)")
                                << QStringList{QStringLiteral("[image: the alt] and"),
                                               QStringLiteral("[image: block]")}
                                << QStringList{QStringLiteral("a.png"), QStringLiteral("[image: ]")};
        QTest::newRow("link text only")
            << QStringLiteral("see [the docs](https://example.com/x) now")
            << QStringList{QStringLiteral("see the docs now")} << QStringList{QStringLiteral("example.com")};
        QTest::newRow("task list") << QStringLiteral("- [x] done\n- [ ] open\n")
                                   << QStringList{QStringLiteral("done"), QStringLiteral("open")}
                                   << QStringList{QStringLiteral("[x]"), QStringLiteral("[ ]")};
        QTest::newRow("footnotes") << QStringLiteral("Text[^n] here.\n\n[^n]: The note.\n")
                                   << QStringList{QStringLiteral("Text1 here."), QStringLiteral("1."),
                                                  QStringLiteral("The note.")}
                                   << QStringList{QStringLiteral("[^n]")};
        QTest::newRow("soft and hard breaks")
            << QStringLiteral("one\ntwo  \nthree") << QStringList{QStringLiteral("one\ntwo\nthree")}
            << QStringList();
        QTest::newRow("raw html block shows its content")
            << QStringLiteral("<div class=\"x\">\nhi\n</div>\n") << QStringList{QStringLiteral("hi")}
            << QStringList{QStringLiteral("<div")};
        QTest::newRow("table") << QStringLiteral("| A | B |\n|--:|:-:|\n| 1 | 2 |\n| 3 | 4 |\n")
                               << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1"),
                                              QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}
                               << QStringList();
        // Text beside a nested list prints piece by piece, each a paragraph.
        QTest::newRow("nested item text")
            << QStringLiteral("- lead **bold** tail\n  - inner\n")
            << QStringList{QStringLiteral("lead\nbold\ntail"), QStringLiteral("inner")} << QStringList();
    }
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
        QCOMPARE(pdf.word(QStringLiteral("Alpha")).xMin, 40.0);

        // Nested lists step in 32 points a level: padding 12 and a 20-point marker box.
        QVERIFY(qAbs(pdf.word(QStringLiteral("one")).xMin - 72) < 0.5);
        QVERIFY(qAbs(pdf.word(QStringLiteral("two")).xMin - 104) < 0.5);
        QVERIFY(qAbs(pdf.word(QStringLiteral("three")).xMin - 136) < 0.5);
        int bullets = 0;
        for (const Word &w : pdf.words()) {
            if (w.text == QStringLiteral("\u2022")) {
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
        const PdfResult result =
            PrintService::buildMarkdownDocument(QStringLiteral("Plain **bold** *italic*"), {});
        QVERIFY2(result.pdf.size() < 100000, qPrintable(QString::number(result.pdf.size())));
    }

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
        QFile file(QString::fromLocal8Bit(qgetenv("QUILLORY_SHARED_TESTDATA")) +
                   QStringLiteral("/gfm/spec.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString markdown = QString::fromUtf8(file.readAll());
        const PdfResult result = PrintService::buildMarkdownDocument(markdown, QStringLiteral("spec.txt"));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QStringList headings;
        for (const MarkdownNode &node : MarkdownParser::parse(markdown)) {
            if (node.isElement() && node.tag.size() == 2 && node.tag.startsWith(QLatin1Char('h')))
                headings.append(node.textContent().simplified());
        }
        QVERIFY(headings.size() > 20);
        const PdfFile pdf(result.pdf);
        QVERIFY(pdf.pages() > 50);
        QString missing;
        QString text = pdf.text();
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QVERIFY2(inOrder(text.simplified(), headings, &missing), qPrintable(missing));
    }
};

QTEST_MAIN(TestPrintService)
#include "tst_printservice.moc"
