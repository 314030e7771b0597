// SPDX-License-Identifier: MIT
#include "preview/previewfinder.h"
#include "render/previewdocumentbuilder.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace quillory;

using Matches = std::vector<PreviewFinder::Match>;
// Lets a vector of matches travel through a QTest data column and be compared whole by QCOMPARE. A
// match reads as paragraph index, start and end, with the end exclusive.
Q_DECLARE_METATYPE(Matches)

class TestPreviewFinder : public QObject
{
    Q_OBJECT

private slots:
    // Each string becomes one block. Expected matches are listed by paragraph, then by offset:
    // "ALPHA alpha" searched for "alpha" gives 1:0–5 and 1:6–11.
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
        // The search goes on from the end of each match. "aaaa" searched for "aa" gives 0–2 and
        // 2–4, never the overlapping 1–3.
        QTest::newRow("no overlaps") << QStringList{QStringLiteral("aaaa")} << QStringLiteral("aa")
                                     << Matches{{0, 0, 2}, {0, 2, 4}};
        // An empty query gives no matches at all, so the current index below must come out as -1.
        QTest::newRow("empty query") << QStringList{QStringLiteral("text")} << QString() << Matches{};
        QTest::newRow("nothing found")
            << QStringList{QStringLiteral("text")} << QStringLiteral("zz") << Matches{};
    }

    void findsInParagraphs()
    {
        QFETCH(QStringList, paragraphs);
        QFETCH(QString, query);
        QFETCH(Matches, expected);

        // A block is inserted only before each paragraph after the first. Block numbers therefore
        // equal list indexes, which the expected paragraphIndex values rely on.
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
        // A run with results makes its first match current. Without results there is no current
        // match, and the index is -1.
        QCOMPARE(finder.currentIndex(), expected.empty() ? -1 : 0);
        // Each match covers the query's characters in the paragraph's own text.
        for (const auto &m : expected) {
            // The span is taken with mid(start, end - start). Its length equals the query's only
            // if the offsets are in the block's own units: in the Istanbul row, 9–14 is five units
            // for "match".
            const QString found =
                document.findBlockByNumber(m.paragraphIndex).text().mid(m.start, m.end - m.start);
            QCOMPARE(found.size(), query.size());
        }
    }

    // A long paragraph laid out in several blocks reads as one text: a phrase
    // across the split is found once, and its pieces are where it shows.
    void findsAcrossTheSplitOfALongParagraph_data()
    {
        // The texts of the blocks, in document order.
        QTest::addColumn<QStringList>("parts");
        // How each block goes on from the one before: 0 a new paragraph, else a Join.
        QTest::addColumn<QList<int>>("joins");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Matches>("expected");
        QTest::addColumn<Matches>("pieces"); // of the first match

        // The Join values are kept as plain ints, so that they fit the QList<int> column and the
        // block property they are written to.
        const int straight = int(PreviewDocumentBuilder::Join::Straight);
        const int lineBreak = int(PreviewDocumentBuilder::Join::LineBreak);
        // The blocks read as "one two three four". The match keeps the block it starts in, and its
        // end runs past that block: 4 + 9 = 13, against a first block of 11 units. Its pieces are
        // 4–11 in block 0 and 0–2 in block 1.
        QTest::newRow("a phrase across the split, once")
            << QStringList{u"one two thr"_qs, u"ee four"_qs} << QList<int>{0, straight} << u"TWO THREE"_qs
            << Matches{{0, 4, 13}} << Matches{{0, 4, 11}, {1, 0, 2}};
        // The blocks read as "a bcde f", where "bcde" lies at 2–6. Its pieces are the tail 2–3 of
        // "a b", all of "cd" (0–2) and the head 0–1 of "e f".
        QTest::newRow("over a whole part into the next")
            << QStringList{u"a b"_qs, u"cd"_qs, u"e f"_qs} << QList<int>{0, straight, straight} << u"bcde"_qs
            << Matches{{0, 2, 6}} << Matches{{0, 2, 3}, {1, 0, 2}, {2, 0, 1}};
        // A match that starts in a later block is reported against that block, with offsets from
        // its start: 1:0–2 and 1:3–5, not 0:3–5 and 0:6–8.
        QTest::newRow("matches within a later part stay in it")
            << QStringList{u"xx "_qs, u"ab ab"_qs} << QList<int>{0, straight} << u"ab"_qs
            << Matches{{1, 0, 2}, {1, 3, 5}} << Matches{{1, 0, 2}};
        // A line break parts the two as it does within a block.
        QTest::newRow("a line break between the parts")
            << QStringList{u"a b"_qs, u"c d"_qs} << QList<int>{0, lineBreak} << u"bc"_qs << Matches{}
            << Matches{};
        // Blocks joined by a line break are still reported separately. Each "b" is found in its
        // own block, at 1–2.
        QTest::newRow("after a line break, offsets in the later part")
            << QStringList{u"ab"_qs, u"ab"_qs} << QList<int>{0, lineBreak} << u"b"_qs
            << Matches{{0, 1, 2}, {1, 1, 2}} << Matches{{0, 1, 2}};
        // With no Join property the second block starts a new paragraph. "thr" and "ee" are never
        // read together, so "three" is not found.
        QTest::newRow("paragraphs are not joined")
            << QStringList{u"one two thr"_qs, u"ee four"_qs} << QList<int>{0, 0} << u"three"_qs << Matches{}
            << Matches{};
    }

    void findsAcrossTheSplitOfALongParagraph()
    {
        QFETCH(QStringList, parts);
        QFETCH(QList<int>, joins);
        QFETCH(QString, query);
        QFETCH(Matches, expected);
        QFETCH(Matches, pieces);

        QTextDocument document;
        QTextCursor cursor(&document);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                // The property is set only for a nonzero join. A block without it starts a new
                // paragraph, as in the "paragraphs are not joined" row.
                QTextBlockFormat format;
                if (joins[i])
                    format.setProperty(PreviewDocumentBuilder::kContinuesProperty, joins[i]);
                cursor.insertBlock(format);
            }
            cursor.insertText(parts[i]);
        }
        PreviewFinder finder;
        finder.run(document, query);
        QCOMPARE(finder.matches(), expected);
        if (expected.empty())
            return;
        // pieces() splits one match into per-block spans, given the document the match was found
        // in.
        QCOMPARE(PreviewFinder::pieces(document, expected.front()), pieces);
        // The pieces hold the query's characters, in order.
        QString found;
        for (const auto &piece : pieces)
            found += document.findBlockByNumber(piece.paragraphIndex)
                         .text()
                         .mid(piece.start, piece.end - piece.start);
        // Both sides are lowered because find ignores case: the query "TWO THREE" matches "two
        // three".
        QCOMPARE(found.toLower(), query.toLower());
    }

    void stepsWrapAround()
    {
        QTextDocument document;
        // With no newline this is one block, where "a" sits at offsets 0, 4 and 8.
        document.setPlainText(QStringLiteral("a b a b a"));
        PreviewFinder finder;
        finder.run(document, QStringLiteral("a"));
        QCOMPARE(finder.count(), 3);
        // Going back from index 0 wraps to the last match. Next from 2 wraps to 0, and next again
        // reaches index 1, which starts at 4.
        finder.previous();
        QCOMPARE(finder.currentIndex(), 2);
        finder.next();
        QCOMPARE(finder.currentIndex(), 0);
        finder.next();
        QCOMPARE(finder.current()->start, 4);
        // Once cleared there are no matches, so next() has nothing to wrap to and the index stays
        // -1.
        finder.clear();
        QVERIFY(!finder.current());
        finder.next();
        QCOMPARE(finder.currentIndex(), -1);
    }
};

QTEST_MAIN(TestPreviewFinder)
#include "tst_previewfinder.moc"
