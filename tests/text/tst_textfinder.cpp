// SPDX-License-Identifier: MIT
#include "text/linematcher.h"
#include "text/textfinder.h"

#include <QRandomGenerator>
#include <QTest>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

// One expected match: the zero-based line, the column in UTF-16 units from that line's start, and
// the length in units.
struct Expected
{
    qsizetype line, column, length;
};

// The plain definition: fold the whole text, then take each next occurrence from
// the end of the previous match, skipping those that part a surrogate pair.
QList<FindMatch> findAllReference(const QString &text, const QString &query)
{
    QList<FindMatch> matches;
    // A query that is empty or holds a line break yields nothing, because a match never spans
    // lines.
    if (query.isEmpty() || query.contains(u'\n') || query.contains(QChar::ParagraphSeparator))
        return matches;
    // Both sides are folded with TextFinder::foldCase, which keeps the length (see
    // foldKeepsLength). An index into the haystack is therefore the same index into the text.
    const QString haystack = TextFinder::foldCase(text);
    const QString needle = TextFinder::foldCase(query);
    // True when pos falls between a high surrogate and its low half. A match starting or ending
    // there would split one character.
    const auto parts = [&](qsizetype pos) {
        return pos > 0 && pos < text.size() && text[pos].isLowSurrogate() && text[pos - 1].isHighSurrogate();
    };
    qsizetype from = 0;
    qsizetype counted = 0;
    qsizetype line = 0;
    qsizetype lineStart = 0;
    while (true) {
        const qsizetype at = haystack.indexOf(needle, from);
        if (at < 0)
            break;
        if (parts(at) || parts(at + needle.size())) {
            // Moves on by a single unit rather than past the rejected candidate, so an overlapping
            // occurrence starting one unit later is still found.
            from = at + 1;
            continue;
        }
        // counted only ever moves forward, so line breaks are counted once over the whole text.
        // lineStart ends up just after the last break before the match.
        for (; counted < at; ++counted) {
            if (TextFinder::isLineBreak(text[counted])) {
                ++line;
                lineStart = counted + 1;
            }
        }
        matches.append(FindMatch{line, at - lineStart, needle.size(), at});
        // Resuming at the match's end keeps matches from overlapping. With "aaaa" and "aa" the
        // matches are at 0 and 2; with "aaa" only at 0.
        from = at + needle.size();
    }
    return matches;
}

// Every line of text searched on its own, as Replace All does.
QList<FindMatch> findByLines(const QString &text, const QString &query)
{
    QList<FindMatch> matches;
    LineMatcher matcher(query);
    qsizetype line = 0;
    qsizetype start = 0;
    // Running i up to text.size() includes the last line, even an empty one after a trailing
    // break.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || TextFinder::isLineBreak(text[i])) {
            matcher.appendMatches(QStringView(text).sliced(start, i - start), line, start, matches);
            ++line;
            start = i + 1;
        }
    }
    return matches;
}

} // namespace

// Lets QFETCH and addColumn carry a list of Expected values.
Q_DECLARE_METATYPE(QList<Expected>)

class TstTextFinder : public QObject
{
    Q_OBJECT
private slots:
    void findAll_data();
    void findAll();
    void longTexts_data();
    void longTexts();
    void randomTexts();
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
    QTest::newRow("overlapping letters do not overlap")
        << u"aaaa"_s << u"aa"_s << QList<Expected>{{0, 0, 2}, {0, 2, 2}};
    // After the match at 0 the search resumes at 2, where only one "a" is left.
    QTest::newRow("odd run leaves the tail") << u"aaa"_s << u"aa"_s << QList<Expected>{{0, 0, 2}};
    QTest::newRow("spaces are matched as typed")
        << u"a  b"_s << u" "_s << QList<Expected>{{0, 1, 1}, {0, 2, 1}};
    QTest::newRow("empty query") << u"abc"_s << QString() << QList<Expected>{};
    QTest::newRow("no match") << u"abc\ndef"_s << u"xyz"_s << QList<Expected>{};
    QTest::newRow("query longer than text") << u"ab"_s << u"abc"_s << QList<Expected>{};
    QTest::newRow("empty text") << QString() << u"a"_s << QList<Expected>{};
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
    // Capital sigma and final sigma both fold to σ, so "οδοσ" matches either spelling.
    QTest::newRow("final sigma") << u"ΟΔΟΣ οδος"_s << u"οδοσ"_s << QList<Expected>{{0, 0, 4}, {0, 5, 4}};
    QTest::newRow("sharp s keeps its length")
        << u"STRAẞE straße"_s << u"straße"_s << QList<Expected>{{0, 0, 6}, {0, 7, 6}};
    // A letter outside the basic plane is two code units; its lower case too.
    QTest::newRow("supplementary letters")
        << u"x\U00010400y \U00010428Y"_s << u"\U00010428y"_s << QList<Expected>{{0, 1, 3}, {0, 5, 3}};
    // The query is a lone low half. Its only occurrence is inside a pair, which would be split, so
    // there is no match.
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
    // Splits a copy of the text on both separators, so every reported line/column can be checked
    // against the text it names.
    const QStringList lines = QString(text).replace(QChar::ParagraphSeparator, u'\n').split(u'\n');
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const FindMatch &m = matches.at(i);
        QCOMPARE(m.line, expected.at(i).line);
        QCOMPARE(m.column, expected.at(i).column);
        QCOMPARE(m.length, expected.at(i).length);
        // The offset and the line/column name the same characters, and those
        // characters are the query up to letter case.
        QCOMPARE(text.mid(m.offset, m.length), lines.at(m.line).mid(m.column, m.length));
        // The match ends within its line, so it never runs into the next one.
        QVERIFY(m.endColumn() <= lines.at(m.line).size());
        QVERIFY(TextFinder::equalsIgnoringCase(text.mid(m.offset, m.length), query));
    }
}

// Long texts are searched a slice at a time; matches that straddle a slice's end,
// runs of overlapping candidates and surrogate pairs there must come out as from
// one pass over the whole text. Each line searched on its own gives the same.
void TstTextFinder::longTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");

    // The rows place their interesting text around offsets near this size and its multiples.
    constexpr qsizetype kSlice = 64 * 1024;
    // There are `before` filler units, then the text under test, then 300 more. For example,
    // "Hello" at kSlice-3 covers kSlice-3 to kSlice+1.
    const auto padded = [](qsizetype before, const QString &middle) {
        return QString(before, u'x') + middle + QString(300, u'y');
    };
    for (const qsizetype at : {kSlice - 5, kSlice - 4, kSlice - 3, kSlice - 1, kSlice, kSlice + 1}) {
        QTest::addRow("match across the slice end at %lld", static_cast<long long>(at))
            << padded(at, u"Hello"_s) << u"hello"_s;
    }
    // With kSlice+7 "a"s, matches are expected at every even offset; the odd unit at the end is
    // left over.
    QTest::newRow("run of candidates across the slice end") << QString(kSlice + 7, u'a') << u"aa"_s;
    QTest::newRow("odd run across two slice ends") << QString(2 * kSlice + 3, u'A') << u"aaa"_s;
    for (const qsizetype at : {kSlice - 2, kSlice - 1, kSlice}) {
        QTest::addRow("letter outside the basic plane at %lld", static_cast<long long>(at))
            << padded(at, u"\U00010400\U00010400z"_s) << u"\U00010428z"_s;
    }
    QTest::newRow("half a pair at the slice end")
        << padded(kSlice - 1, u"\U00010400\U00010400"_s) << QString(QChar(QChar::lowSurrogate(0x10400)));
    QTest::newRow("dotted capital I around the slice end") << padded(kSlice - 2, u"İİİ"_s) << u"ii"_s;
    QString lines;
    // Mixes "\n" and U+2029 and includes an empty line, repeated until the text spans at least
    // three slices.
    while (lines.size() < 3 * kSlice)
        lines += u"Word word\n\u2029wORD\n"_s;
    QTest::newRow("lines over several slices") << lines << u"word"_s;
    QTest::newRow("query is the whole text") << QString(kSlice + 10, u'q') << QString(kSlice + 10, u'Q');
}

void TstTextFinder::longTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    // The reference scan is the oracle. Both the library search and the line-by-line search must
    // equal it exactly, including offsets.
    const QList<FindMatch> expected = findAllReference(text, query);
    QCOMPARE(TextFinder::findAll(text, query), expected);
    QCOMPARE(findByLines(text, query), expected);
}

void TstTextFinder::randomTexts()
{
    // Few letters, so matches are dense and overlap; capitals, a two-unit letter
    // and lone surrogate halves, so folding and pairs matter; lines of all lengths.
    const QString alphabet = u"aAbB\n\u2029İi\U00010400\U00010428"_s + QChar(0xD800) + QChar(0xDC00);
    // Fixed seeds make every failure reproducible. Every fourth seed builds 140000 to 141999 units
    // to cross slice ends; the rest stay under 300.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator rng(seed);
        // A lone 0xD800 followed by a lone 0xDC00 forms a real pair, so pairs also arise from the
        // random halves.
        const qsizetype length = seed % 4 == 0 ? 140000 + rng.bounded(2000) : rng.bounded(300);
        QString text;
        while (text.size() < length)
            text += alphabet.at(rng.bounded(int(alphabet.size())));
        for (const QString &query : {u"a"_s, u"ab"_s, u"AbA"_s, u"\U00010428a"_s, u"ii"_s}) {
            const QList<FindMatch> expected = findAllReference(text, query);
            QCOMPARE(TextFinder::findAll(text, query), expected);
            QCOMPARE(findByLines(text, query), expected);
        }
    }
}

void TstTextFinder::foldKeepsLength()
{
    const QString text = u"İI ẞ Σς \U00010400 Ǆǅ ﬀ A\u0130"_s;
    const QString folded = TextFinder::foldCase(text);
    QCOMPARE(folded.size(), text.size());
    QCOMPARE(folded.at(0), QChar(u'i'));
    QCOMPARE(folded.at(1), QChar(u'i'));
    QCOMPARE(TextFinder::foldCase(u"Σς"_s), u"σσ"_s);
    QCOMPARE(TextFinder::foldCase(u"\U00010400"_s), u"\U00010428"_s);
}

void TstTextFinder::equalsIgnoringCase()
{
    QVERIFY(TextFinder::equalsIgnoringCase(u"HeLLo"_s, u"hello"_s));
    QVERIFY(TextFinder::equalsIgnoringCase(u"İ"_s, u"i"_s));
    QVERIFY(!TextFinder::equalsIgnoringCase(u"hell"_s, u"hello"_s));
    // The full stop is compared literally, not as a wildcard.
    QVERIFY(!TextFinder::equalsIgnoringCase(u"a.c"_s, u"abc"_s));
}

// Runs without a GUI application; none of these tests creates widgets.
QTEST_GUILESS_MAIN(TstTextFinder)
#include "tst_textfinder.moc"
