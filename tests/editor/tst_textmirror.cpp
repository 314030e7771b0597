/*
 * Tests TextMirror, which keeps its own copy of the editor text and its word count. It learns of
 * edits through noteChange and folds them in with commit. The edit helper plays the editor: it
 * changes the live string and reports the same span to the mirror. The commit helper gives the
 * mirror a reader over the live text. Each test checks the mirror's text, word count or overwrite
 * answer against the whole-text rules in textops.
 */
#include "editor/textmirror.h"
#include "editor/textops.h"

#include <QRandomGenerator>
#include <QTest>

using namespace quillory;

namespace {

// Applies an edit to `live` and tells the mirror about it, as the editor does.
void edit(QString &live, TextMirror &mirror, qint64 position, qint64 removed, const QString &added)
{
    live.replace(position, removed, added);
    // Reports the same start, removed count and added count that the replace above used, so the
    // mirror's record lines up with the live text.
    mirror.noteChange(position, removed, added.size());
}

TextMirror::Commit commit(TextMirror &mirror, const QString &live)
{
    // The reader returns the half-open span from..to of the current live text; for example, from 3
    // to 7 yields four characters.
    return mirror.commit(live.size(), [&](qint64 from, qint64 to) { return live.mid(from, to - from); });
}

} // namespace

class TstTextMirror : public QObject
{
    Q_OBJECT
private slots:
    void keepsTextAndWordsUnderRandomEdits();
    void overwriteCheckMatchesTheWholeTextRule();
    void reportsThatDoNotAddUpFallBackToTheWholeText();
    void formatOnlyChangesAreNoChange();
};

void TstTextMirror::keepsTextAndWordsUnderRandomEdits()
{
    // Pieces chosen to make and break words at the edges of edits.
    const QStringList pieces{QStringLiteral("a"),      QStringLiteral(" "),          QStringLiteral("\n"),
                             QStringLiteral("bc"),     QStringLiteral("\t "),        QStringLiteral("d e"),
                             QStringLiteral("\u00A0"), QStringLiteral("\U0001F600"), QString()};
    // A fixed seed makes any failing round repeat exactly.
    QRandomGenerator random(42);
    QString live = QStringLiteral("one two\nthree");
    TextMirror mirror(live);
    for (int round = 0; round < 4000; ++round) {
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            const qint64 pos = random.bounded(int(live.size()) + 1);
            // The removal is capped at 3 and at the characters left after pos. With size 5 and pos
            // 4, min(3, 1) is 1, so removed is 0 or 1; at the very end it is always 0.
            const qint64 removed = random.bounded(int(std::min<qint64>(3, live.size() - pos)) + 1);
            edit(live, mirror, pos, removed, pieces.at(int(random.bounded(int(pieces.size())))));
        }
        // Up to three edits are noted before one commit, so the mirror must combine several
        // reports.
        commit(mirror, live);
        QCOMPARE(mirror.text(), live);
        QCOMPARE(mirror.words(), textops::countWords(live));
    }
}

void TstTextMirror::overwriteCheckMatchesTheWholeTextRule()
{
    const QStringList texts{QStringLiteral("abc"), QStringLiteral("aab"), QStringLiteral("ab\ncd"),
                            QStringLiteral("xx\nxx"), QStringLiteral("")};
    const QStringList inserts{QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("\n"),
                              QStringLiteral("b")};
    for (const QString &before : texts) {
        for (qint64 pos = 0; pos <= before.size(); ++pos) {
            for (const QString &unit : inserts) {
                QString live = before;
                TextMirror mirror(before);
                edit(live, mirror, pos, 0, unit);
                const TextMirror::Commit c = commit(mirror, live);
                for (qint64 caret = 0; caret <= live.size(); ++caret) {
                    // Every caret position, the end included, is checked against the rule that
                    // compares the whole text before and after.
                    QCOMPARE(mirror.isOverwritableInsertion(c, caret),
                             textops::isOverwritableInsertion(live, before, caret));
                }
            }
        }
    }
}

void TstTextMirror::reportsThatDoNotAddUpFallBackToTheWholeText()
{
    QString live = QStringLiteral("alpha beta");
    TextMirror mirror(live);
    live = QStringLiteral("alpha beta gamma");
    mirror.noteChange(3, 40, 2); // nonsense, as a misbehaving editor might report
    commit(mirror, live);
    QCOMPARE(mirror.text(), live);
    // "alpha beta gamma" holds three words.
    QCOMPARE(mirror.words(), qint64(3));
}

void TstTextMirror::formatOnlyChangesAreNoChange()
{
    const QString live = QStringLiteral("# Title\n\ntext");
    TextMirror mirror(live);
    // Claims the first seven characters were replaced by seven, though the text is untouched;
    // commit must then report no change.
    mirror.noteChange(0, 7, 7);
    const TextMirror::Commit c = commit(mirror, live);
    QVERIFY(!c.changed);
    QCOMPARE(mirror.text(), live);
}

QTEST_GUILESS_MAIN(TstTextMirror)
#include "tst_textmirror.moc"
