/*
 * Table-driven checks of TextFinder's literal search, which ignores case. findAll reports each
 * match as a line, column, length and offset, and each data row fixes those for one text and
 * query. Each match is then cross-checked: its offset and its line and column must name the same
 * characters, it must stay within its line, and equalsIgnoringCase must accept it against the
 * query. Separate tests check that foldCase keeps the string length and that equalsIgnoringCase
 * compares correctly.
 */
#include "find/textfinder.h"

#include <QTest>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

// One expected match, counted in UTF-16 code units. The offset is left out here because findAll()
// derives it from line and column and checks it.
struct Expected
{
    qsizetype line, column, length;
};

} // namespace

// Registers the list type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(QList<Expected>)

class TstTextFinder : public QObject
{
    Q_OBJECT
private slots:
    void findAll_data();
    void findAll();
    void foldKeepsLength();
    void equalsIgnoringCase();
};

void TstTextFinder::findAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<Expected>>("expected");

    QTest::newRow("capitals find every case")
        << u"hello Hello HELLO hELLo"_s << u"HELLO"_s
        << QList<Expected>{{0, 0, 5}, {0, 6, 5}, {0, 12, 5}, {0, 18, 5}};
    QTest::newRow("several lines") << u"foo\nbar Foo\n\nxfoo"_s << u"foo"_s
                                   << QList<Expected>{{0, 0, 3}, {1, 4, 3}, {3, 1, 3}};
    QTest::newRow("full stop is literal")
        << u"abc a.c aXc a.c"_s << u"a.c"_s << QList<Expected>{{0, 4, 3}, {0, 12, 3}};
    QTest::newRow("star and brackets are literal")
        << u"a* [x](y) a*"_s << u"[x](y)"_s << QList<Expected>{{0, 3, 6}};
    // Matches do not overlap: after a match the search goes on past its end, so "aaaa" gives
    // columns 0 and 2, not 0, 1 and 2.
    QTest::newRow("overlapping letters do not overlap")
        << u"aaaa"_s << u"aa"_s << QList<Expected>{{0, 0, 2}, {0, 2, 2}};
    QTest::newRow("odd run leaves the tail") << u"aaa"_s << u"aa"_s << QList<Expected>{{0, 0, 2}};
    QTest::newRow("spaces are matched as typed")
        << u"a  b"_s << u" "_s << QList<Expected>{{0, 1, 1}, {0, 2, 1}};
    // An empty query gives no matches at all, rather than one at every position.
    QTest::newRow("empty query") << u"abc"_s << QString() << QList<Expected>{};
    QTest::newRow("no match") << u"abc\ndef"_s << u"xyz"_s << QList<Expected>{};
    QTest::newRow("query longer than text") << u"ab"_s << u"abc"_s << QList<Expected>{};
    QTest::newRow("empty text") << QString() << u"a"_s << QList<Expected>{};
    // The search works line by line, so a query containing a line break never matches.
    QTest::newRow("never across lines") << u"ab\ncd"_s << u"b\nc"_s << QList<Expected>{};
    QTest::newRow("block separators are line breaks")
        << u"one\u2029two one"_s << u"ONE"_s << QList<Expected>{{0, 0, 3}, {1, 4, 3}};
    QTest::newRow("match at the very end") << u"xx\nend"_s << u"END"_s << QList<Expected>{{1, 0, 3}};
    // Full lower-casing turns the capital dotted I into two code units; matches
    // after it must stay on the characters the user sees.
    QTest::newRow("dotted capital I before a match")
        << u"İİ abc İ abc"_s << u"ABC"_s << QList<Expected>{{0, 3, 3}, {0, 9, 3}};
    QTest::newRow("dotted capital I matched by i")
        << u"İstanbul"_s << u"istanbul"_s << QList<Expected>{{0, 0, 8}};
    QTest::newRow("dotted capital I in the query")
        << u"istanbul İSTANBUL"_s << u"İstanbul"_s << QList<Expected>{{0, 0, 8}, {0, 9, 8}};
    // Both the capital sigma and the final sigma fold to the small sigma, so the query matches
    // both words.
    QTest::newRow("final sigma") << u"ΟΔΟΣ οδος"_s << u"οδοσ"_s << QList<Expected>{{0, 0, 4}, {0, 5, 4}};
    QTest::newRow("sharp s keeps its length")
        << u"STRAẞE straße"_s << u"straße"_s << QList<Expected>{{0, 0, 6}, {0, 7, 6}};
    // A letter outside the basic plane is two code units; its lower case too.
    QTest::newRow("supplementary letters")
        << u"x\U00010400y \U00010428Y"_s << u"\U00010428y"_s << QList<Expected>{{0, 1, 3}, {0, 5, 3}};
    // The query is only the low half of the text's surrogate pair; matching must not split a pair.
    QTest::newRow("half a pair never matches")
        << u"\U00010400"_s << QString(QChar(QChar::lowSurrogate(0x10400))) << QList<Expected>{};
}

void TstTextFinder::findAll()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QList<Expected>, expected);

    const QList<FindMatch> matches = TextFinder::findAll(text, query);
    QCOMPARE(matches.size(), expected.size());
    // Splits the lines the way findAll does, treating U+2029 as a line break, so the reported line
    // and column can be checked against them.
    const QStringList lines = QString(text).replace(QChar::ParagraphSeparator, u'\n').split(u'\n');
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const FindMatch &m = matches.at(i);
        QCOMPARE(m.line, expected.at(i).line);
        QCOMPARE(m.column, expected.at(i).column);
        QCOMPARE(m.length, expected.at(i).length);
        // The offset and the line/column name the same characters, and those
        // characters are the query up to letter case.
        QCOMPARE(text.mid(m.offset, m.length), lines.at(m.line).mid(m.column, m.length));
        QVERIFY(m.endColumn() <= lines.at(m.line).size());
        QVERIFY(TextFinder::equalsIgnoringCase(text.mid(m.offset, m.length), query));
    }
}

void TstTextFinder::foldKeepsLength()
{
    const QString text = u"İI ẞ Σς \U00010400 Ǆǅ ﬀ A\u0130"_s;
    const QString folded = TextFinder::foldCase(text);
    QCOMPARE(folded.size(), text.size());
    QCOMPARE(folded.at(0), QChar(u'i'));
    QCOMPARE(folded.at(1), QChar(u'i'));
    // Both forms of sigma fold to the same letter.
    QCOMPARE(TextFinder::foldCase(u"Σς"_s), u"σσ"_s);
    QCOMPARE(TextFinder::foldCase(u"\U00010400"_s), u"\U00010428"_s);
}

void TstTextFinder::equalsIgnoringCase()
{
    QVERIFY(TextFinder::equalsIgnoringCase(u"HeLLo"_s, u"hello"_s));
    QVERIFY(TextFinder::equalsIgnoringCase(u"İ"_s, u"i"_s));
    QVERIFY(!TextFinder::equalsIgnoringCase(u"hell"_s, u"hello"_s));
    QVERIFY(!TextFinder::equalsIgnoringCase(u"a.c"_s, u"abc"_s));
}

QTEST_GUILESS_MAIN(TstTextFinder)
#include "tst_textfinder.moc"
