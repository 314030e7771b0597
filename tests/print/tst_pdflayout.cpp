// SPDX-License-Identifier: MIT
#include "print/pdfblock.h"
#include "print/pdfdocument.h"
#include "print/printservice.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTest>

using namespace quillory;

namespace {

// A text area of 400 x 300 points keeps page arithmetic small.
const QSizeF kArea(400, 300);

TextStyle style(qreal size = 10, qreal lineSpacing = 2)
{
    TextStyle s;
    s.families = PrintService::theme().mono();
    s.size = size;
    s.lineSpacing = lineSpacing;
    return s;
}

QString numberedLines(int count, const QString &prefix = QStringLiteral("line"))
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(prefix + QString::number(i));
    return lines.join(QLatin1Char('\n'));
}

PdfBlockPtr text(const QString &content, bool continues, qreal size = 10)
{
    return pdf::richText({content, style(size), {}}, continues);
}

QStringList pageTexts(const QList<PdfFragmentPtr> &pages)
{
    QStringList texts;
    for (const auto &page : pages)
        texts.append(page->text());
    return texts;
}

} // namespace

class TestPdfLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QPaintDevice> m_device;

    qreal lineHeight(qreal size = 10) const
    {
        return text(QStringLiteral("x"), true, size)->layout(kArea.width(), m_device.get())->height();
    }
    QList<PdfFragmentPtr> paginate(const QList<PdfBlockPtr> &blocks) const
    {
        return PdfDocument::paginate(blocks, kArea, m_device.get());
    }
    void checkPagesFit(const QList<PdfFragmentPtr> &pages) const
    {
        for (const auto &page : pages)
            QVERIFY2(page->height() <= kArea.height() + 1e-6, qPrintable(QString::number(page->height())));
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(PrintService::ensureFonts(), QString());
        m_device = PdfDocument::createLayoutDevice();
        QCOMPARE(m_device->logicalDpiY(), 72);
    }

    void textHeightFollowsSizeAndSpacing()
    {
        // Text is shaped at one unit per point: a 10-point line of DejaVu is about
        // 11.6 points high, and n lines add n-1 spacings.
        const qreal one = lineHeight(10);
        QVERIFY2(one > 10 && one < 13, qPrintable(QString::number(one)));
        const qreal five = text(numberedLines(5), true)->layout(kArea.width(), m_device.get())->height();
        QCOMPARE(five, 5 * one + 4 * 2);
        QCOMPARE(lineHeight(20), 2 * one);
    }

    void continuingTextBreaksBetweenLines()
    {
        const int count = 100;
        const auto pages = paginate({text(numberedLines(count), true)});
        const qreal perLine = lineHeight() + 2;
        const int perPage = int((kArea.height() + 2) / perLine);
        QCOMPARE(pages.size(), (count + perPage - 1) / perPage);
        checkPagesFit(pages);
        QCOMPARE(pages.first()->text().split(QLatin1Char('\n')).size(), perPage);
        // Every line once, in order, none cut.
        QCOMPARE(pageTexts(pages).join(QLatin1Char('\n')), numberedLines(count));
    }

    void wrappedLinesBreakToo()
    {
        // One source line that wraps into many printed lines still breaks between them.
        const QString words = QStringLiteral("word ").repeated(800).trimmed();
        const auto pages = paginate({text(words, true)});
        QVERIFY(pages.size() > 1);
        checkPagesFit(pages);
        QCOMPARE(pageTexts(pages).join(QLatin1Char(' ')).split(QLatin1Char('\n')).join(QLatin1Char(' ')),
                 words);
    }

    void wholeBlockMovesToNextPage()
    {
        // Three lines that stay together do not fit below a 280-point gap.
        const auto pages =
            paginate({pdf::gap(280), text(numberedLines(3), false), text(QStringLiteral("after"), true)});
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0]->text(), QString());
        QCOMPARE(pages[1]->text(), numberedLines(3) + QStringLiteral("\nafter"));
        QCOMPARE(pages[1]->height(), 3 * lineHeight() + 2 * 2 + lineHeight());
    }

    void gapEndsWithThePage()
    {
        // A gap that reaches over the page end is not carried to the next page.
        const qreal h = lineHeight();
        const auto pages =
            paginate({pdf::gap(kArea.height() - h / 2), pdf::gap(40), text(QStringLiteral("next"), true)});
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[1]->text(), QStringLiteral("next"));
        QCOMPARE(pages[1]->height(), h);
    }

    void blockTallerThanPageIsSplit_data()
    {
        QTest::addColumn<PdfBlockPtr>("block");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ampleRoom");
        const QString lines = numberedLines(60);
        BoxStyle code;
        code.padding = QMarginsF(8, 8, 8, 8);
        code.fill = QColor(238, 238, 238);
        code.radius = 4;
        BoxStyle marker;
        marker.width = 20;
        const struct
        {
            const char *name;
            PdfBlockPtr block;
            QString expected;
        } blocks[] = {
            {"code block", pdf::box(code, text(lines, false)), lines},
            {"list item",
             pdf::padding(QMarginsF(12, 0, 0, 3),
                          pdf::row({pdf::box(marker, text(QStringLiteral("1."), false)),
                                    pdf::column({text(lines, true)}, false)})),
             QStringLiteral("1.\t") + lines},
            {"table row",
             pdf::table({{{text(QStringLiteral("a"), true), text(lines, true)}, QColor()}},
                        BorderSide{0.5, Qt::gray}),
             QStringLiteral("a\t") + lines},
            {"code block in a quote",
             pdf::box(BoxStyle{std::nullopt, QMarginsF(10, 2, 0, 2), QColor(), 0, Borders()},
                      pdf::column({text(QStringLiteral("quoted"), true), pdf::box(code, text(lines, false))},
                                  true)),
             QStringLiteral("quoted\n") + lines},
        };
        for (const auto &b : blocks) {
            QTest::addRow("%s, ample room", b.name) << b.block << b.expected << true;
            QTest::addRow("%s, room for two lines", b.name) << b.block << b.expected << false;
        }
    }
    void blockTallerThanPageIsSplit()
    {
        QFETCH(PdfBlockPtr, block);
        QFETCH(QString, expected);
        QFETCH(bool, ampleRoom);
        // Below other content, the block starts on the same page when a few of its
        // lines fit there, and is cut between lines rather than refused. With room
        // for fewer lines it starts on the next page.
        const qreal pitch = lineHeight() + 2;
        const PdfBlockPtr before =
            ampleRoom ? text(QStringLiteral("before"), true) : pdf::gap(kArea.height() - (2 * pitch + 10));
        const QString beforeText = ampleRoom ? QStringLiteral("before") : QString();
        const auto pages = paginate({before, block});
        QVERIFY(pages.size() >= 3);
        checkPagesFit(pages);
        if (ampleRoom) {
            QVERIFY2(pages[0]->text().startsWith(beforeText + QLatin1Char('\n')),
                     qPrintable(pages[0]->text()));
            QVERIFY2(pages[0]->text().contains(QStringLiteral("line3")), qPrintable(pages[0]->text()));
            // The page is full: not even one more line would fit on it.
            QVERIFY2(pages[0]->height() > kArea.height() - pitch - 16,
                     qPrintable(QString::number(pages[0]->height())));
        } else {
            QVERIFY2(!pages[0]->text().contains(QStringLiteral("line1")), qPrintable(pages[0]->text()));
            QVERIFY2(pages[1]->text().contains(QStringLiteral("line1\n")), qPrintable(pages[1]->text()));
        }
        // Nothing is lost or repeated.
        QString joined = pageTexts(pages).join(QLatin1Char('\n'));
        // Cells of a cut row continue side by side: strip the row's other cell.
        joined.replace(QStringLiteral("\t\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\t'), QLatin1Char('\n'));
        QString want = (ampleRoom ? beforeText + QLatin1Char('\n') : QString()) + expected;
        want.replace(QLatin1Char('\t'), QLatin1Char('\n'));
        QCOMPARE(joined.split(QLatin1Char('\n'), Qt::SkipEmptyParts), want.split(QLatin1Char('\n')));
    }

    // A block that fits on a page still moves whole when it does not fit below
    // other content, however much of it would.
    void blockShorterThanPageStaysWhole_data()
    {
        QTest::addColumn<PdfBlockPtr>("block");
        const QString lines = numberedLines(20);
        BoxStyle code;
        code.padding = QMarginsF(8, 8, 8, 8);
        QTest::newRow("code block") << pdf::box(code, text(lines, false));
        QTest::newRow("code block in a list")
            << pdf::column({text(QStringLiteral("item"), false), pdf::box(code, text(lines, false))}, true);
    }
    void blockShorterThanPageStaysWhole()
    {
        QFETCH(PdfBlockPtr, block);
        const auto pages = paginate({pdf::gap(kArea.height() / 2), block});
        QVERIFY(pages.size() == 2);
        QVERIFY2(!pages[0]->text().contains(QStringLiteral("line1")), qPrintable(pages[0]->text()));
        QVERIFY2(pages[1]->text().endsWith(numberedLines(20)), qPrintable(pages[1]->text()));
    }

    void tableBreaksBetweenRows()
    {
        QList<PdfTableRow> rows;
        rows.append(
            {{text(QStringLiteral("head"), true), text(QStringLiteral("er"), true)}, QColor(224, 224, 224)});
        for (int i = 1; i <= 40; ++i)
            rows.append({{text(QStringLiteral("r%1").arg(i), true),
                          text(numberedLines(2, QStringLiteral("c")), true)},
                         QColor()});
        const auto pages = paginate({pdf::table(rows, BorderSide{0.5, Qt::gray})});
        QVERIFY(pages.size() > 1);
        checkPagesFit(pages);
        // Each row stays whole: its two lines are on the page of its name. The
        // header is not repeated.
        int seen = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList rowTexts = pages[p]->text().split(QLatin1Char('\n'));
            for (int k = 0; k + 1 < rowTexts.size(); ++k) {
                if (rowTexts[k].startsWith(QLatin1Char('r'))) {
                    ++seen;
                    QCOMPARE(rowTexts[k], QStringLiteral("r%1\tc1").arg(seen));
                    QCOMPARE(rowTexts[k + 1], QStringLiteral("c2"));
                }
            }
            QCOMPARE(pages[p]->text().contains(QLatin1String("head")), p == 0);
        }
        QCOMPARE(seen, 40);
    }

    void tableColumnsFollowContentAndFillWidth()
    {
        // A short and a long column: both fit, the long one gets the larger share,
        // and the table keeps to one line per cell over the whole width.
        const auto short_ = text(QStringLiteral("id"), true);
        const auto long_ = text(QStringLiteral("a rather longer description"), true);
        const auto table = pdf::table({{{short_, long_}, QColor()}}, BorderSide{0.5, Qt::gray});
        const auto widths = table->intrinsicWidths(m_device.get());
        QCOMPARE(widths.max,
                 short_->intrinsicWidths(m_device.get()).max + long_->intrinsicWidths(m_device.get()).max);
        QCOMPARE(table->layout(kArea.width(), m_device.get())->height(), lineHeight());
        // Too narrow for the long text on one line: it wraps, the short one does not.
        const auto narrow = table->layout(widths.max * 0.7, m_device.get());
        QVERIFY(narrow->height() > lineHeight() * 1.5);
        QCOMPARE(narrow->text().section(QLatin1Char('\t'), 0, 0), QStringLiteral("id"));
    }

    void paddingAndBoxAddSpace()
    {
        const qreal h = lineHeight();
        const auto padded = pdf::padding(QMarginsF(10, 20, 30, 40), text(QStringLiteral("x"), true));
        QCOMPARE(padded->layout(kArea.width(), m_device.get())->height(), h + 60);
        QCOMPARE(padded->intrinsicWidths(m_device.get()).min,
                 text(QStringLiteral("x"), true)->intrinsicWidths(m_device.get()).min + 40);

        // Horizontal padding narrows the text: a line that just fits the full
        // width wraps inside the padding.
        const QString line = QStringLiteral("abcdefghij").repeated(6);
        const qreal natural = text(line, true)->intrinsicWidths(m_device.get()).max;
        QCOMPARE(text(line, true)->layout(natural, m_device.get())->height(), h);
        QVERIFY(pdf::padding(QMarginsF(10, 0, 10, 0), text(line, true))
                    ->layout(natural, m_device.get())
                    ->height() > h);

        BoxStyle box;
        box.padding = QMarginsF(8, 8, 8, 8);
        box.borders = Borders::all(1, Qt::black);
        QCOMPARE(
            pdf::box(box, text(QStringLiteral("x"), true))->layout(kArea.width(), m_device.get())->height(),
            h + 16);
    }

    void splitBoxKeepsPaddingAtItsEnds()
    {
        // A quote box that continues: the top padding stays on the first page, the
        // bottom padding goes with the last piece, nothing is lost between.
        BoxStyle quote;
        quote.padding = QMarginsF(10, 2, 0, 2);
        quote.borders.left = BorderSide{3, Qt::gray};
        const auto pages = paginate({pdf::box(quote, pdf::column({text(numberedLines(50), true)}, true))});
        QCOMPARE(pages.size(), 3);
        checkPagesFit(pages);
        QCOMPARE(pageTexts(pages).join(QLatin1Char('\n')), numberedLines(50));
        const qreal perLine = lineHeight() + 2;
        const int last =
            50 - pages[0]->text().count(QLatin1Char('\n')) - pages[1]->text().count(QLatin1Char('\n')) - 2;
        QCOMPARE(pages[2]->height(), last * perLine - 2 + 2);
    }

    void rowGivesFixedWidthFirst()
    {
        // The marker box keeps 20 points; the content gets the rest.
        BoxStyle marker;
        marker.width = 20;
        const QString line = QStringLiteral("abcdefghij").repeated(4);
        const qreal natural = text(line, true)->intrinsicWidths(m_device.get()).max;
        const auto fits = pdf::row({pdf::box(marker, text(QStringLiteral("1."), false)), text(line, false)});
        QCOMPARE(fits->layout(natural + 20, m_device.get())->height(), lineHeight());
        QVERIFY(fits->layout(natural + 10, m_device.get())->height() > lineHeight());
    }

    void emptyContentGivesOnePage()
    {
        QCOMPARE(paginate({}).size(), 1);
        QCOMPARE(paginate({pdf::box(BoxStyle(), pdf::column({}, false))}).size(), 1);
    }

    void savedDocumentHasItsPages()
    {
        const PdfDocument document(QStringLiteral("T"), QPageSize(QPageSize::Letter),
                                   QMarginsF(40, 40, 40, 40), {text(numberedLines(200), true)});
        QCOMPARE(document.textArea(), QSizeF(532, 712));
        const Either<QByteArray> result = document.save();
        QVERIFY(result.isRight());
        const QByteArray &pdf = result.rightValue();
        QVERIFY(pdf.startsWith("%PDF-"));
        const qreal perLine = lineHeight() + 2;
        const int perPage = int((712 + 2) / perLine);
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r"), (200 + perPage - 1) / perPage);
    }
};

QTEST_MAIN(TestPdfLayout)
#include "tst_pdflayout.moc"
