// SPDX-License-Identifier: MIT
#include "preview/previewfinder.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace quillory;

using Matches = std::vector<PreviewFinder::Match>;
Q_DECLARE_METATYPE(Matches)

class TestPreviewFinder : public QObject
{
    Q_OBJECT

private slots:
    void findsInParagraphs_data()
    {
        QTest::addColumn<QStringList>("paragraphs");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Matches>("expected");

        QTest::newRow("case ignored, every paragraph")
            << QStringList{QStringLiteral("Alpha beta"), QStringLiteral("ALPHA alpha")}
            << QStringLiteral("alpha") << Matches{{0, 0, 5}, {1, 0, 5}, {1, 6, 11}};
        // The capital dotted I lowers to two units; the match after it stays where it is.
        QTest::newRow("after a letter whose lower case is longer")
            << QStringList{QStringLiteral("\u0130stanbul match")} << QStringLiteral("match")
            << Matches{{0, 9, 14}};
        QTest::newRow("the dotted I itself")
            << QStringList{QStringLiteral("x\u0130y")} << QStringLiteral("i") << Matches{{0, 1, 2}};
        QTest::newRow("no overlaps") << QStringList{QStringLiteral("aaaa")} << QStringLiteral("aa")
                                     << Matches{{0, 0, 2}, {0, 2, 4}};
        QTest::newRow("empty query") << QStringList{QStringLiteral("text")} << QString() << Matches{};
        QTest::newRow("nothing found")
            << QStringList{QStringLiteral("text")} << QStringLiteral("zz") << Matches{};
    }

    void findsInParagraphs()
    {
        QFETCH(QStringList, paragraphs);
        QFETCH(QString, query);
        QFETCH(Matches, expected);

        QTextDocument document;
        QTextCursor cursor(&document);
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            if (i > 0)
                cursor.insertBlock();
            cursor.insertText(paragraphs[i]);
        }
        PreviewFinder finder;
        finder.run(document, query);
        QCOMPARE(finder.matches(), expected);
        QCOMPARE(finder.currentIndex(), expected.empty() ? -1 : 0);
        // Each match covers the query's characters in the paragraph's own text.
        for (const auto &m : expected) {
            const QString found =
                document.findBlockByNumber(m.paragraphIndex).text().mid(m.start, m.end - m.start);
            QCOMPARE(found.size(), query.size());
        }
    }

    void stepsWrapAround()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("a b a b a"));
        PreviewFinder finder;
        finder.run(document, QStringLiteral("a"));
        QCOMPARE(finder.count(), 3);
        finder.previous();
        QCOMPARE(finder.currentIndex(), 2);
        finder.next();
        QCOMPARE(finder.currentIndex(), 0);
        finder.next();
        QCOMPARE(finder.current()->start, 4);
        finder.clear();
        QVERIFY(!finder.current());
        finder.next();
        QCOMPARE(finder.currentIndex(), -1);
    }
};

QTEST_MAIN(TestPreviewFinder)
#include "tst_previewfinder.moc"
