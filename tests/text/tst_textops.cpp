// SPDX-License-Identifier: MIT
#include "text/textops.h"

#include <QTest>

using namespace quillory;
using namespace Qt::StringLiterals;

// Data-driven QTest class: each slot X has a matching X_data that declares typed columns and adds
// named rows, and QTest runs X once per row, with QFETCH reading each column by its name and type.
class TstTextOps : public QObject
{
    Q_OBJECT
private slots:
    void countWords_data();
    void countWords();
    void countLineFeeds_data();
    void countLineFeeds();
    void needsShaping_data();
    void needsShaping();
    void splitLines_data();
    void splitLines();
    void positions_data();
    void positions();
    void offsetToPositionPastEnd();
    void caret_data();
    void caret();
    void overwrite_data();
    void overwrite();
    void parseLineNumber_data();
    void parseLineNumber();
};

// Each row gives a text, its expected word count and its length in UTF-16 units. The rows set the
// rule: ASCII white space and many Unicode spaces (no-break, em, ideographic, narrow, ogham, hair,
// line and paragraph separators, vertical tab, form feed, CR) separate words, while hyphens,
// commas and the zero-width space do not.
void TstTextOps::countWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("words");
    QTest::addColumn<qint64>("characters");
    // A null QString must count as zero words and zero units, the same as an empty one.
    QTest::newRow("empty") << QString() << qint64(0) << qint64(0);
    QTest::newRow("two lines") << QStringLiteral("abc def\nghijk") << qint64(3) << qint64(13);
    QTest::newRow("only white space") << QStringLiteral("  \n\t ") << qint64(0) << qint64(5);
    // "well-known" and "a,b" are one word each, so the count is 2 across 14 units.
    QTest::newRow("hyphen and comma join") << QStringLiteral("well-known a,b") << qint64(2) << qint64(14);
    QTest::newRow("leading and trailing") << QStringLiteral("  one  two  ") << qint64(2) << qint64(12);
    QTest::newRow("no-break space") << QStringLiteral("a\u00A0b") << qint64(2) << qint64(3);
    QTest::newRow("em and ideographic space") << QStringLiteral("a\u2003b\u3000c") << qint64(3) << qint64(5);
    QTest::newRow("narrow and medium math space")
        << QStringLiteral("a\u202Fb\u205Fc") << qint64(3) << qint64(5);
    QTest::newRow("ogham and hair space") << QStringLiteral("a\u1680b\u200Ac") << qint64(3) << qint64(5);
    QTest::newRow("vertical tab, form feed, CR") << QStringLiteral("a\vb\fc\rd") << qint64(4) << qint64(7);
    QTest::newRow("line and paragraph separator")
        << QStringLiteral("a\u2028b\u2029c") << qint64(3) << qint64(5);
    // U+200B joins "a" and "b" into a single word of 3 units.
    QTest::newRow("zero-width space is no space") << QStringLiteral("a\u200Bb") << qint64(1) << qint64(3);
    // The emoji is one surrogate pair, 2 units, so with " x" the text is 4 units and holds 2
    // words.
    QTest::newRow("surrogate pair counts two units")
        << QStringLiteral("\U0001F600 x") << qint64(2) << qint64(4);
}

// The characters column is checked against QString::size, not against a textops function, so the
// rows' unit counts are themselves checked.
void TstTextOps::countWords()
{
    QFETCH(QString, text);
    QFETCH(qint64, words);
    QFETCH(qint64, characters);
    QCOMPARE(textops::countWords(text), words);
    QCOMPARE(qint64(text.size()), characters);
}

// The rows target counting in groups of four units: lengths that are not a multiple of four, line
// feeds at every position inside a group, CR that must not count, and units sharing a byte with a
// line feed.
void TstTextOps::countLineFeeds_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("one line feed") << QStringLiteral("\n");
    // Seven line feeds make one full group of four plus three left over, which must still be
    // counted.
    QTest::newRow("only line feeds, not a multiple of four") << QStringLiteral("\n\n\n\n\n\n\n");
    QTest::newRow("in every lane") << QStringLiteral("a\nbc\nde\nfg\nh\n\nxyz\n");
    // Only U+000A counts: "a\r\nb\rc\n\r" holds two line feeds, and the CRs add nothing.
    QTest::newRow("CR and CR LF") << QStringLiteral("a\r\nb\rc\n\r");
    // Units that share a byte with a line feed are no line feeds.
    QTest::newRow("look-alike units") << QStringView(u"\u010A\u0A0A\u800A\u0A00\n\u000B\u0009\n").toString();
    QTest::newRow("surrogate pairs") << QStringLiteral("\U0001F600\n\U0001F60A\n\n");
    // Index i is a line feed when i%7 is 0. Otherwise the unit is 0x0A, 0x10A or 0x20A as i%3 is
    // 0, 1 or 2, so line feeds also come from that branch and the other two share a line feed's
    // low byte. The expected total comes from QStringView::count, so no number is written down.
    QString mixed;
    for (int i = 0; i < 1000; ++i)
        mixed += i % 7 == 0 ? QChar(u'\n') : QChar(char16_t(0x0A + (i % 3) * 0x100));
    QTest::newRow("long mixed text") << mixed;
}

// The start runs from 0 to 3 but stays within text.size(), so an empty text is checked only at 0
// and "\n" at 0 and 1, the second being an empty view.
void TstTextOps::countLineFeeds()
{
    QFETCH(QString, text);
    for (qsizetype start = 0; start < std::min<qsizetype>(4, text.size() + 1); ++start) {
        // Every alignment of the text's start against the groups of four.
        const QStringView view = QStringView(text).mid(start);
        // QStringView::count(u'\n') is the plain unit-by-unit count the faster routine must equal.
        QCOMPARE(textops::countLineFeeds(view), qint64(view.count(u'\n')));
    }
}

// Runs without a space, a tab or a line feed, longer than 5 characters.
void TstTextOps::needsShaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("needed");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("ASCII and Latin-1") << u"Façade, naïve — “quoted” 5 € ±"_s << false;
    QTest::newRow("Greek, Cyrillic") << u"λόγος слово"_s << false;
    QTest::newRow("kana, ideographs, Hangul") << u"テスト ひらがな 日本語 한국어"_s << false;
    // A single emoji is one surrogate pair and expects false. The joiner, skin-tone and flag rows
    // below each combine several code points and expect true.
    QTest::newRow("a single emoji") << u"ok 😀 🚀"_s << false;
    QTest::newRow("a combining accent") << u"e\u0301"_s << true;
    QTest::newRow("Arabic") << u"abc كلمة"_s << true;
    QTest::newRow("Devanagari") << u"हिंदी"_s << true;
    QTest::newRow("Hebrew") << u"שלום"_s << true;
    QTest::newRow("a joiner") << u"👩\u200D💻"_s << true;
    QTest::newRow("a skin tone") << u"👍🏽"_s << true;
    QTest::newRow("a flag") << u"🇫🇷"_s << true;
    QTest::newRow("a variation selector") << u"❤\uFE0F"_s << true;
    // A high surrogate with no low surrogate after it must answer true.
    QTest::newRow("a lone surrogate") << QString(QChar(0xD83D)) << true;
}

void TstTextOps::needsShaping()
{
    QFETCH(QString, text);
    QFETCH(bool, needed);
    QCOMPARE(textops::needsShaping(text), needed);
}

// LF, CR LF and a lone CR each end a line. A text of n breaks gives n+1 lines, so empty text gives
// one empty line, and a trailing LF gives a final empty line.
void TstTextOps::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList{QString()};
    QTest::newRow("lf") << QStringLiteral("a\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("crlf") << QStringLiteral("a\r\nb")
                          << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("lone cr") << QStringLiteral("a\rb")
                             << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // CR followed by CR LF is two breaks, so an empty line sits between "a" and "b".
    QTest::newRow("cr cr lf") << QStringLiteral("a\r\r\nb")
                              << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("trailing lf") << QStringLiteral("a\n") << QStringList{QStringLiteral("a"), QString()};
}

void TstTextOps::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    // normalizeLineBreaks must equal the split lines joined by LF, so both functions agree on
    // where breaks are; for example "a\r\r\nb" becomes "a\n\nb".
    QCOMPARE(textops::splitLines(text), lines);
    QCOMPARE(textops::normalizeLineBreaks(text), lines.join(u'\n'));
}

void TstTextOps::positions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("column");
    QTest::addColumn<qint64>("offset");
    const QString t = QStringLiteral("ab\ncde\n\nf");
    QTest::newRow("start") << t << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("end of first line") << t << qint64(0) << qint64(2) << qint64(2);
    QTest::newRow("start of second line") << t << qint64(1) << qint64(0) << qint64(3);
    QTest::newRow("empty line") << t << qint64(2) << qint64(0) << qint64(7);
    QTest::newRow("last unit") << t << qint64(3) << qint64(1) << qint64(9);
    QTest::newRow("surrogates") << QStringLiteral("\U0001F600\nx") << qint64(1) << qint64(0) << qint64(3);
}

void TstTextOps::positions()
{
    QFETCH(QString, text);
    QFETCH(qint64, line);
    QFETCH(qint64, column);
    QFETCH(qint64, offset);
    // QString::split on LF keeps empty parts, so the empty line and a final empty line stay in the
    // list.
    const QStringList lines = text.split(u'\n');
    // Both directions are checked from the same row, so each mapping is also the inverse of the
    // other.
    QCOMPARE(textops::positionToOffset(lines, {line, column}), offset);
    QCOMPARE(textops::offsetToPosition(lines, offset), (TextPosition{line, column}));
}

void TstTextOps::offsetToPositionPastEnd()
{
    const QStringList lines{QStringLiteral("ab"), QStringLiteral("cde")};
    // Offset 100 lands at the end of the last line, column 3 of "cde", which is offset 6.
    QCOMPARE(textops::offsetToPosition(lines, 100), (TextPosition{1, 3}));
    // The column is not limited to the line when going the other way.
    QCOMPARE(textops::positionToOffset(lines, {0, 10}), qint64(10));
    QCOMPARE(textops::positionToOffset(lines, {5, 1}), qint64(8));
}

// Shown line and column are 1-based. The rows expect (1,1) for empty text and for a column outside
// the text, whether negative or past the end. Otherwise the position is shifted by one, for
// example (1,5) becomes (2,6).
void TstTextOps::caret_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("column");
    QTest::addColumn<qint64>("shownLine");
    QTest::addColumn<qint64>("shownColumn");
    QTest::newRow("empty text") << QString() << qint64(0) << qint64(0) << qint64(1) << qint64(1);
    QTest::newRow("end of two lines")
        << QStringLiteral("abc def\nghijk") << qint64(1) << qint64(5) << qint64(2) << qint64(6);
    QTest::newRow("negative column") << QStringLiteral("abc") << qint64(0) << qint64(-1) << qint64(1)
                                     << qint64(1);
    QTest::newRow("beyond the text") << QStringLiteral("abc") << qint64(0) << qint64(9) << qint64(1)
                                     << qint64(1);
    QTest::newRow("start of line 3") << QStringLiteral("a\nb\nc") << qint64(2) << qint64(0) << qint64(3)
                                     << qint64(1);
}

void TstTextOps::caret()
{
    QFETCH(QString, text);
    QFETCH(qint64, line);
    QFETCH(qint64, column);
    QFETCH(qint64, shownLine);
    QFETCH(qint64, shownColumn);
    // The whole Caret is compared, so a wrong line or a wrong column alone fails the row.
    QCOMPARE(textops::caretFor(text, {line, column}), (textops::Caret{shownLine, shownColumn}));
}

// Rows expect true only when a single unit other than a line break was inserted, the caret sits
// just after it, and a unit other than a line break follows on the same line.
void TstTextOps::overwrite_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<bool>("corrected");
    QTest::newRow("typed in the middle")
        << QStringLiteral("abc") << QStringLiteral("aXbc") << qint64(2) << true;
    QTest::newRow("typed at the end of a line")
        << QStringLiteral("ab\ncd") << QStringLiteral("abX\ncd") << qint64(3) << false;
    QTest::newRow("typed at the end of the text")
        << QStringLiteral("ab") << QStringLiteral("abX") << qint64(3) << false;
    QTest::newRow("line break typed")
        << QStringLiteral("abc") << QStringLiteral("a\nbc") << qint64(2) << false;
    QTest::newRow("two units pasted")
        << QStringLiteral("abc") << QStringLiteral("aXYbc") << qint64(3) << false;
    QTest::newRow("deletion") << QStringLiteral("abc") << QStringLiteral("ac") << qint64(1) << false;
    QTest::newRow("caret elsewhere") << QStringLiteral("abc") << QStringLiteral("aXbc") << qint64(4) << false;
    // The extra "a" in "aaab" could have gone in at 0, 1 or 2. With the caret at 3, just before
    // "b", the row expects true.
    QTest::newRow("repeated letter, caret after the run")
        << QStringLiteral("aab") << QStringLiteral("aaab") << qint64(3) << true;
    // The caret is before the inserted X, not after it, so the row expects false.
    QTest::newRow("caret at start") << QStringLiteral("abc") << QStringLiteral("Xabc") << qint64(0) << false;
}

void TstTextOps::overwrite()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(qint64, caret);
    QFETCH(bool, corrected);
    // Note the argument order: the text after the edit comes first, then the text before it, then
    // the caret.
    QCOMPARE(textops::isOverwritableInsertion(after, before, caret), corrected);
}

// Accepted: surrounding white space, a sign, and a 0x prefix, including with a sign. Rejected:
// empty or blank text, trailing letters, fractions, inner spaces, a bare prefix, hex digits
// without the prefix, and values too large for qint64.
void TstTextOps::parseLineNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << QStringLiteral("7") << true << qint64(7);
    QTest::newRow("white space around") << QStringLiteral("  7\t ") << true << qint64(7);
    QTest::newRow("plus sign") << QStringLiteral("+12") << true << qint64(12);
    QTest::newRow("minus sign") << QStringLiteral("-3") << true << qint64(-3);
    QTest::newRow("hexadecimal") << QStringLiteral("0x1F") << true << qint64(31);
    QTest::newRow("negative hexadecimal") << QStringLiteral("-0x10") << true << qint64(-16);
    QTest::newRow("empty") << QString() << false << qint64(0);
    QTest::newRow("blank") << QStringLiteral("   ") << false << qint64(0);
    QTest::newRow("trailing letter") << QStringLiteral("7a") << false << qint64(0);
    QTest::newRow("fraction") << QStringLiteral("7.5") << false << qint64(0);
    QTest::newRow("inner space") << QStringLiteral("1 2") << false << qint64(0);
    QTest::newRow("bare prefix") << QStringLiteral("0x") << false << qint64(0);
    QTest::newRow("hex digits without prefix") << QStringLiteral("1F") << false << qint64(0);
    // Twenty nines exceed qint64's largest value of about 9.22e18, so the parse must fail.
    QTest::newRow("too large") << QStringLiteral("99999999999999999999") << false << qint64(0);
}

void TstTextOps::parseLineNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, parses);
    QFETCH(qint64, value);
    const std::optional<qint64> n = textops::parseLineNumber(text);
    QCOMPARE(n.has_value(), parses);
    // The value column is read only for rows that parse; the 0 in failing rows is never compared.
    if (parses)
        QCOMPARE(*n, value);
}

// GUI-less main with a QCoreApplication. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TstTextOps)
#include "tst_textops.moc"
