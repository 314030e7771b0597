// SPDX-License-Identifier: MIT
#include "text/textmirror.h"
#include "text/textops.h"

#include <QRandomGenerator>
#include <QTest>

using namespace quillory;

namespace {

// Applies an edit to `live` and tells the mirror about it, as the editor does.
void edit(QString &live, TextMirror &mirror, qint64 position, qint64 removed, const QString &added)
{
    live.replace(position, removed, added);
    mirror.noteChange(position, removed, added.size());
}

TextMirror::Commit commit(TextMirror &mirror, const QString &live)
{
    return mirror.commit(live.size(), [&](qint64 from, qint64 to) { return live.mid(from, to - from); });
}

} // namespace

class TstTextMirror : public QObject
{
    Q_OBJECT
private slots:
    void keepsTextAndWordsUnderRandomEdits();
    void countInSlicesStaysExactUnderEdits();
    void countInSlicesOfAnEmptyText();
    void overwriteCheckMatchesTheWholeTextRule();
    void reportsThatDoNotAddUpFallBackToTheWholeText();
    void formatOnlyChangesAreNoChange();
    void replaceEachFollowsTheReplacement();
    void theRevisionMovesExactlyWhenTheTextChanges();
};

void TstTextMirror::keepsTextAndWordsUnderRandomEdits()
{
    // Pieces chosen to make and break words at the edges of edits.
    const QStringList pieces{QStringLiteral("a"),      QStringLiteral(" "),          QStringLiteral("\n"),
                             QStringLiteral("bc"),     QStringLiteral("\t "),        QStringLiteral("d e"),
                             QStringLiteral("\u00A0"), QStringLiteral("\U0001F600"), QString()};
    QRandomGenerator random(42);
    QString live = QStringLiteral("one two\nthree");
    TextMirror mirror(live);
    for (int round = 0; round < 4000; ++round) {
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            const qint64 pos = random.bounded(int(live.size()) + 1);
            const qint64 removed = random.bounded(int(std::min<qint64>(3, live.size() - pos)) + 1);
            edit(live, mirror, pos, removed, pieces.at(int(random.bounded(int(pieces.size())))));
        }
        commit(mirror, live);
        QCOMPARE(mirror.text(), live);
        QCOMPARE(mirror.words(), textops::countWords(live));
    }
}

void TstTextMirror::countInSlicesStaysExactUnderEdits()
{
    // A large document's words are counted a piece at a time while the user may
    // already edit: before, inside and after the part counted so far, and across
    // its end. However the two interleave, the finished count is the whole text's.
    const QStringList pieces{QStringLiteral("a"),
                             QStringLiteral(" "),
                             QStringLiteral("\n"),
                             QStringLiteral("bc"),
                             QStringLiteral("d e"),
                             QStringLiteral("\u3000"),
                             QString(),
                             QStringLiteral("x  y z")};
    QRandomGenerator random(7);
    for (int document = 0; document < 60; ++document) {
        QString live;
        for (int i = 0; i < 200; ++i)
            live += pieces.at(int(random.bounded(int(pieces.size()))));
        TextMirror mirror;
        mirror.reset(live, TextMirror::Counting::InSlices);
        QVERIFY(mirror.isCounting() || live.isEmpty());
        while (mirror.isCounting()) {
            const int edits = int(random.bounded(3));
            for (int e = 0; e < edits; ++e) {
                const qint64 pos = random.bounded(int(live.size()) + 1);
                const qint64 removed = random.bounded(int(std::min<qint64>(4, live.size() - pos)) + 1);
                edit(live, mirror, pos, removed, pieces.at(int(random.bounded(int(pieces.size())))));
            }
            commit(mirror, live);
            QCOMPARE(mirror.text(), live);
            // What a finished count would say now.
            TextMirror finished = mirror;
            while (!finished.continueCounting(1 + random.bounded(5))) {
            }
            QCOMPARE(finished.words(), textops::countWords(live));
            mirror.continueCounting(1 + random.bounded(12));
        }
        QCOMPARE(mirror.words(), textops::countWords(live));
        // Once complete, edits keep it complete and exact.
        edit(live, mirror, 0, 0, QStringLiteral("new words "));
        commit(mirror, live);
        QVERIFY(!mirror.isCounting());
        QCOMPARE(mirror.words(), textops::countWords(live));
    }
}

void TstTextMirror::countInSlicesOfAnEmptyText()
{
    TextMirror mirror;
    mirror.reset(QString(), TextMirror::Counting::InSlices);
    QVERIFY(!mirror.isCounting());
    QCOMPARE(mirror.words(), qint64(0));
    QString live;
    edit(live, mirror, 0, 0, QStringLiteral("one two"));
    commit(mirror, live);
    QCOMPARE(mirror.words(), qint64(2));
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
    QCOMPARE(mirror.words(), qint64(3));
}

void TstTextMirror::formatOnlyChangesAreNoChange()
{
    const QString live = QStringLiteral("# Title\n\ntext");
    TextMirror mirror(live);
    mirror.noteChange(0, 7, 7);
    const TextMirror::Commit c = commit(mirror, live);
    QVERIFY(!c.changed);
    QCOMPARE(mirror.text(), live);
}

// Replace All tells the mirror what it replaces instead of the mirror reading the
// text back: the text and words must come out as from the live text, whether the
// replacement is longer, shorter, as long or empty, and when the mirror's text is
// shared (its buffer must not change under the other holder).
void TstTextMirror::replaceEachFollowsTheReplacement()
{
    QRandomGenerator random(7);
    const QStringList replacements{QStringLiteral("xyz w"), QStringLiteral("q"), QStringLiteral("ab"),
                                   QString(), QStringLiteral(" ")};
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int size = int(random.bounded(200));
        while (text.size() < size)
            text += QStringLiteral("ab \nc\U0001F600").at(int(random.bounded(7)));
        const qint64 length = 1 + random.bounded(2);
        QList<qint64> starts;
        for (qint64 at = random.bounded(4); at + length <= text.size(); at += length + random.bounded(4))
            starts.append(at);
        const QString replacement = replacements.at(round % replacements.size());
        QString live = text;
        for (qsizetype i = starts.size() - 1; i >= 0; --i)
            live.replace(starts.at(i), length, replacement);

        // Half the time the mirror's buffer is its own, and changed in place.
        const bool ownBuffer = round % 2;
        const QString snapshot(text.constData(), text.size());
        TextMirror mirror(ownBuffer ? QString(text.constData(), text.size()) : text);
        mirror.noteChange(0, text.size(), live.size());
        mirror.replaceEach(starts, length, replacement);
        QCOMPARE(mirror.text(), live);
        QCOMPARE(mirror.words(), textops::countWords(live));
        QVERIFY(!mirror.hasPendingChange());
        QCOMPARE(text, snapshot);
    }
}

// A holder of an earlier text trusts the revision instead of comparing: it must
// move with every change of the text, and only then.
void TstTextMirror::theRevisionMovesExactlyWhenTheTextChanges()
{
    QString live = QStringLiteral("one two");
    TextMirror mirror(live);
    quint64 seen = mirror.revision();

    // Noted but not yet applied: the text is still the one of that revision.
    edit(live, mirror, 3, 0, QStringLiteral("x"));
    QCOMPARE(mirror.revision(), seen);
    QVERIFY(commit(mirror, live).changed);
    QVERIFY(mirror.revision() > seen);
    seen = mirror.revision();

    // Formats only, and an edit undone before the commit: the same text.
    mirror.noteChange(0, 3, 3);
    QVERIFY(!commit(mirror, live).changed);
    edit(live, mirror, 0, 0, QStringLiteral("y"));
    edit(live, mirror, 0, 1, QString());
    QVERIFY(!commit(mirror, live).changed);
    QCOMPARE(mirror.revision(), seen);

    // Its own buffer, copied in: the same text.
    mirror.beginPrivateCopy();
    while (!mirror.continuePrivateCopy(2)) {
    }
    QCOMPARE(mirror.revision(), seen);

    mirror.replaceEach({0}, 1, QStringLiteral("O"));
    QVERIFY(mirror.revision() > seen);
    seen = mirror.revision();

    // A new text, even an equal one, is a new revision.
    mirror.reset(mirror.text());
    QVERIFY(mirror.revision() > seen);
}

QTEST_GUILESS_MAIN(TstTextMirror)
#include "tst_textmirror.moc"
