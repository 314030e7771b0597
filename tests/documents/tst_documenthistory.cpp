// SPDX-License-Identifier: MIT
#include "documents/documenthistory.h"
#include "documents/leaveguard.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quillory;

namespace {

// Runs a script of history steps: "push:A", "reset:A", "replace:A", "none:A",
// "back", "forward", "edit:text" (capture with new text), "scroll:120" (capture
// in view mode with that offset), "editcapture" (capture in edit mode).
DocumentHistory run(const QString &script)
{
    // The history starts empty, and the steps are applied in script order, so each step sees the
    // state that the steps before it left.
    DocumentHistory history;
    // Splitting on spaces with SkipEmptyParts turns the empty script into no steps at all, which
    // the "empty at start" row relies on.
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // section(':', 0, 0) takes the text before the first colon; a step without a colon, such
        // as "back", is the op as a whole.
        const QString op = step.section(QLatin1Char(':'), 0, 0);
        // section(':', 1) takes everything after the first colon, so "edit:a:b" gives the argument
        // "a:b"; a step without a colon gets an empty argument.
        const QString arg = step.section(QLatin1Char(':'), 1);
        // A "-" argument means an untitled entry with no file; any other argument, the empty one
        // included, becomes the file name.
        const std::optional<QString> file =
            arg == QLatin1String("-") ? std::nullopt : std::optional<QString>(arg);
        // Push, reset and replace pass the same "<arg>-text" as both text and baseline, so the
        // tests expect the entries they make to start clean; "none" passes the bare argument.
        // Edit, scroll and editcapture are skipped when there is no current entry, and an unknown
        // op does nothing.
        if (op == QLatin1String("push"))
            history.apply(HistoryMode::Push, file, arg + QStringLiteral("-text"),
                          arg + QStringLiteral("-text"));
        else if (op == QLatin1String("reset"))
            history.apply(HistoryMode::Reset, file, arg + QStringLiteral("-text"),
                          arg + QStringLiteral("-text"));
        else if (op == QLatin1String("replace"))
            history.apply(HistoryMode::Replace, file, arg + QStringLiteral("-text"),
                          arg + QStringLiteral("-text"));
        else if (op == QLatin1String("none"))
            history.apply(HistoryMode::None, file, arg, arg);
        else if (op == QLatin1String("back"))
            history.move(-1);
        else if (op == QLatin1String("forward"))
            history.move(+1);
        else if (op == QLatin1String("edit") && history.hasCurrent())
            history.capture(arg, history.current().savedBaseline, std::nullopt);
        else if (op == QLatin1String("scroll") && history.hasCurrent())
            history.capture(history.current().text, history.current().savedBaseline, arg.toDouble());
        else if (op == QLatin1String("editcapture") && history.hasCurrent())
            history.capture(history.current().text, history.current().savedBaseline, std::nullopt);
    }
    // The tests read the returned history through describe or its accessors; the script builds all
    // of its state.
    return history;
}

// "A B* C": the files in order, the current one starred; "-" for untitled.
QString describe(const DocumentHistory &history)
{
    // There is one part for each entry, in the order entries() holds them.
    QStringList parts;
    for (int i = 0; i < history.size(); ++i) {
        // The loop uses indices because the star depends on i matching index().
        const auto &e = history.entries()[i];
        // An untitled entry prints as "-". For "reset:A push:B back", entry 0 gets "A*" and entry
        // 1 gets "B", which join to "A* B".
        parts << e.file.value_or(QStringLiteral("-")) +
                     (i == history.index() ? QStringLiteral("*") : QString());
    }
    // An empty history joins to the empty string, which is what the empty-history rows expect.
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named x_data supplies the rows that x runs
// once each.
class TestDocumentHistory : public QObject
{
    Q_OBJECT

private slots:
    // The rows cover each mode at its edges: an empty history, moves past either end, replace and
    // push with no current entry, and push dropping the entries ahead of the current one.
    void modes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty at start") << ""
                                        << "";
        QTest::newRow("back and forward at start do nothing") << "back forward"
                                                              << "";
        // With no current entry, replace is expected to create one, just as reset does.
        QTest::newRow("replace without entry acts as reset") << "replace:A"
                                                             << "A*";
        QTest::newRow("none leaves it alone") << "reset:A none:B"
                                              << "A*";
        QTest::newRow("push appends") << "reset:A push:B push:C"
                                      << "A B C*";
        QTest::newRow("push on empty") << "push:A"
                                       << "A*";
        // Reset drops every earlier entry, whatever the current index was, and leaves only the new
        // one.
        QTest::newRow("reset empties") << "reset:A push:B push:C reset:D"
                                       << "D*";
        // Back makes A current, and replace swaps A for X while B stays ahead of it.
        QTest::newRow("replace the current") << "reset:A push:B back replace:X"
                                             << "X* B";
        // After two backs A is current, and pushing D discards B and C, which lay ahead.
        QTest::newRow("push drops the forward entries") << "reset:A push:B push:C back back push:D"
                                                        << "A D*";
        QTest::newRow("back and forward move") << "reset:A push:B push:C back back forward"
                                               << "A B* C";
        QTest::newRow("forward stops at the end") << "reset:A push:B forward forward"
                                                  << "A B*";
        // The third back finds no earlier entry and leaves the index at 0.
        QTest::newRow("back stops at the start") << "reset:A push:B back back back"
                                                 << "A* B";
        QTest::newRow("untitled entry") << "reset:- push:B"
                                        << "- B*";
    }
    void modes()
    {
        QFETCH(QString, script);
        QFETCH(QString, expected);
        const DocumentHistory history = run(script);
        QCOMPARE(describe(history), expected);
        // An empty history must report index -1, and any other history must have a current entry,
        // so the index never points outside the list.
        QVERIFY(history.isEmpty() ? history.index() == -1 : history.hasCurrent());
    }

    void keepsFiftyEntries()
    {
        // Reset adds D0 and the loop pushes D1 to D50, so fifty-one entries are offered in all.
        QString script = QStringLiteral("reset:D0");
        for (int i = 1; i <= 50; ++i)
            script += QStringLiteral(" push:D%1").arg(i);
        const DocumentHistory history = run(script);
        // The history is expected to hold at most fifty entries. The oldest, D0, is dropped, which
        // leaves D1 to D50 with the current entry at the last index, 49.
        QCOMPARE(history.size(), 50);
        QCOMPARE(history.index(), 49);
        QCOMPARE(history.entries().constFirst().file, std::optional<QString>(QStringLiteral("D1")));
        QCOMPARE(history.entries().constLast().file, std::optional<QString>(QStringLiteral("D50")));
        QVERIFY(history.canGoBack());
        QVERIFY(!history.canGoForward());
    }

    void entriesKeepTheirTextBaselineAndOffset()
    {
        // scroll:120 stores the offset on A, edit:changed replaces A's text but keeps its baseline
        // "A-text", and push:B leaves A behind as entry 0.
        DocumentHistory history = run(QStringLiteral("reset:A scroll:120 edit:changed push:B"));
        QCOMPARE(history.entries()[0].text, QStringLiteral("changed"));
        QCOMPARE(history.entries()[0].savedBaseline, QStringLiteral("A-text"));
        // The text "changed" differs from the baseline "A-text", so A counts as dirty.
        QVERIFY(history.entries()[0].isDirty());
        QCOMPARE(history.entries()[0].previewScrollOffset, 120.0);
        // A new entry starts with an offset of zero, not the offset of the entry it followed.
        QCOMPARE(history.entries()[1].previewScrollOffset, 0.0);

        // Back hands out the entry as it was left.
        const auto back = history.move(-1);
        // move returns an optional entry, which must be set when there is an earlier entry to go
        // back to.
        QVERIFY(back);
        QCOMPARE(back->text, QStringLiteral("changed"));
        QCOMPARE(back->previewScrollOffset, 120.0);

        // A capture in edit mode keeps the offset; replace keeps it as well.
        history.capture(QStringLiteral("again"), QStringLiteral("A-text"), std::nullopt);
        // A capture with a nullopt offset keeps the stored offset of 120.
        QCOMPARE(history.current().previewScrollOffset, 120.0);
        history.apply(HistoryMode::Replace, QStringLiteral("A2"), QStringLiteral("saved"),
                      QStringLiteral("saved"));
        QCOMPARE(history.current().previewScrollOffset, 120.0);
        QCOMPARE(history.current().file, std::optional<QString>(QStringLiteral("A2")));
        // Replace gives the entry a new file, text and baseline; because "saved" equals "saved",
        // the entry is clean again.
        QVERIFY(!history.current().isDirty());
    }

    void guardDecisions_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("question");
        QTest::addColumn<int>("dirtyCount");
        using Q = LeaveGuard::Question;
        // With no entries there is nothing to compare, and the guard is expected to ask the
        // single-document question anyway.
        QTest::newRow("empty history: ask the single check") << "" << int(Q::SingleDocument) << 0;
        QTest::newRow("nothing dirty") << "reset:A push:B" << int(Q::None) << 0;
        // Only the current entry is dirty, so the single-document question is enough.
        QTest::newRow("the current one dirty") << "reset:A push:B edit:x" << int(Q::SingleDocument) << 1;
        // A was edited before B was pushed, so the one dirty entry is not the current one and the
        // multi-document question is expected.
        QTest::newRow("only another one dirty") << "reset:A edit:x push:B" << int(Q::MultiDocument) << 1;
        QTest::newRow("several dirty") << "reset:A edit:x push:B edit:y" << int(Q::MultiDocument) << 2;
        // Back makes A current and leaves the dirty B ahead of it, which still needs the
        // multi-document question.
        QTest::newRow("dirty one left by back") << "reset:A push:B edit:y back" << int(Q::MultiDocument) << 1;
    }
    void guardDecisions()
    {
        QFETCH(QString, script);
        QFETCH(int, question);
        QFETCH(int, dirtyCount);
        const DocumentHistory history = run(script);
        // The enum is compared as an int because the data column was declared as int.
        QCOMPARE(int(LeaveGuard::question(history)), question);
        QCOMPARE(history.dirtyEntries().size(), dirtyCount);
    }

    void saveAllWritesDirtyEntriesWithFiles()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.md"));
        const QString b = dir.filePath(QStringLiteral("b.md"));
        DocumentHistory history;
        // Text "a1" against baseline "a0" makes this entry dirty. The untitled entry at index 1
        // has text against an empty baseline, and b is dirty in the same way.
        history.apply(HistoryMode::Reset, a, QStringLiteral("a1"), QStringLiteral("a0"));
        history.apply(HistoryMode::Push, std::nullopt, QStringLiteral("untitled"), QString());
        history.apply(HistoryMode::Push, b, QStringLiteral("b1"), QStringLiteral("b0"));

        // saveAll is expected to succeed even though one dirty entry has no file to write to.
        QVERIFY(LeaveGuard::saveAll(history).isRight());
        QFile fa(a), fb(b);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), QByteArray("a1"));
        QCOMPARE(fb.readAll(), QByteArray("b1"));
        // a and b were written and are clean again, so only the untitled entry at index 1 is still
        // dirty.
        QCOMPARE(history.dirtyEntries(), QList<int>{1}); // the untitled one stays unsaved
    }

    void saveAllStopsAtTheFirstFailingWrite()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.md"));
        // The folder "gone" is never created, so writing this path fails.
        const QString bad = dir.filePath(QStringLiteral("gone/b.md"));
        const QString c = dir.filePath(QStringLiteral("c.md"));
        DocumentHistory history;
        history.apply(HistoryMode::Reset, a, QStringLiteral("a1"), QStringLiteral("a0"));
        // Entries are saved in order, so this failing entry sits between one that is written and
        // one that is not.
        history.apply(HistoryMode::Push, bad, QStringLiteral("b1"), QStringLiteral("b0"));
        history.apply(HistoryMode::Push, c, QStringLiteral("c1"), QStringLiteral("c0"));

        const Either<void> saved = LeaveGuard::saveAll(history);
        QVERIFY(saved.isLeft());
        const QString &error = saved.leftValue();
        // The message starts with the failing path, followed by a colon and a newline.
        QVERIFY2(error.startsWith(QStringLiteral("Failed to save ") + bad + QStringLiteral(":\n")),
                 qPrintable(error));
        // Something has to follow the prefix, the reason for the failure.
        QVERIFY(error.size() > (QStringLiteral("Failed to save ") + bad + QStringLiteral(":\n")).size());
        QVERIFY(QFile::exists(a));  // written before the failure, and marked saved
        QVERIFY(!QFile::exists(c)); // not reached
        // Entry 0 was saved and is clean, entry 1 failed, and entry 2 was never tried, so the last
        // two stay dirty.
        QCOMPARE(history.dirtyEntries(), (QList<int>{1, 2}));
    }
};

// QTEST_GUILESS_MAIN builds a main on QCoreApplication that runs every test slot of the class.
QTEST_GUILESS_MAIN(TestDocumentHistory)
#include "tst_documenthistory.moc"
