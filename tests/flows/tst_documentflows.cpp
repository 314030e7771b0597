// SPDX-License-Identifier: MIT
#include "documents/documentsession.h"
#include "editor/codeeditor.h"
#include "editor/sourcepane.h"
#include "preview/previewpane.h"
#include "shell/markdowneditorscreenstate.h"
#include "support/dialogprobe.h"
#include "support/testplatform.h"
#include "window/appwindow.h"
#include "window/modaldialog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace quillory;
using namespace quillory::test;

namespace {

// A file that cannot be opened reads as "<missing>", so comparing with it checks that a file was
// never written.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates and overwrites the file; if opening fails, nothing is written and nothing is reported.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

} // namespace

class TestDocumentFlows : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Holds the documents the tests write, apart from the HOME folder that holds the settings.
    QTemporaryDir m_dir;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<AppWindow> m_window;
    // Nothing in this class deletes the screen.
    MarkdownEditorScreenState *m_screen = nullptr;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // The settings file under the temporary HOME; the quit test compares its exact bytes.
    QString settingsPath() const { return m_home.path() + QStringLiteral("/.quillory/quillory.json"); }

    // Installs a document the way open and links do, and waits for it.
    void install(const QString &text, const std::optional<QString> &file, HistoryMode mode)
    {
        // start() runs the task and returns a handle whose value is empty until the task finishes;
        // QTRY polls it. Reset starts the history over, while Push adds an entry that back can
        // return to.
        auto done = start(m_screen->updateState(text, file, false, mode));
        QTRY_VERIFY(*done);
    }

    // Types into the editor as the user would, leaving the document unsaved.
    void edit(const QString &appended)
    {
        // Inserts through a cursor on the editor's document instead of key events, so no focus is
        // needed. The pane's text is polled afterwards so that an update arriving later is waited
        // for.
        QPlainTextEdit *editor = m_screen->sourcePane()->editor();
        QVERIFY(editor);
        QTextCursor cursor(editor->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(appended);
        QTRY_VERIFY(m_screen->sourcePane()->text().endsWith(appended));
    }

    bool hasEditor() const { return m_screen->sourcePane()->editor() != nullptr; }

private slots:
    void init()
    {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // m_home lives across all the tests, so the settings from an earlier test are removed and
        // each test starts without a stored window size.
        QFile::remove(settingsPath());
        m_platform = std::make_unique<TestPlatform>();
        m_window = std::make_unique<AppWindow>();
        m_window->resize(900, 600);
        m_screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, m_window.get());
        m_window->setPage(m_screen);
        m_screen->start();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTest::qWait(20);
    }
    void cleanup()
    {
        // Deletes any dialog a test left open, so it cannot answer questions in the next test.
        for (auto *d : openDialogs())
            delete d;
        m_window.reset();
        m_platform.reset();
    }

    void quitWithNothingUnsavedStoresTheSizeAndExits()
    {
        m_window->resize(700, 500);
        QTest::qWait(20);
        // With nothing unsaved, quitting asks nothing and records exit code 0.
        auto done = start(m_screen->quitApp());
        QTRY_VERIFY(*done);
        QVERIFY(openDialogs().isEmpty());
        QCOMPARE(m_platform->exitCodes, QList<int>{0});
        // The exact bytes show the stored size: width 700 and height 500, written as JSON numbers.
        QCOMPARE(readBytes(settingsPath()), QByteArray("{\"window\":{\"width\":700.0,\"height\":500.0}}"));

        // Once leaving is confirmed, a close request passes without a second run.
        m_window->close();
        // After the confirmed quit, closing the window adds no second exit code, and
        // onExitRequested answers true right away.
        QTest::qWait(50);
        QCOMPARE(m_platform->exitCodes, QList<int>{0});
        QTRY_VERIFY(*start(m_screen->onExitRequested()) == std::optional<bool>(true));
    }

    void closeButtonRunsTheSameGuard()
    {
        // The window's close request runs the same leave guard: exit code 0 is recorded and the
        // settings file is written, while the window itself stays visible.
        m_window->close();
        QTRY_COMPARE(m_platform->exitCodes, QList<int>{0});
        QVERIFY(m_window->isVisible());
        QVERIFY(QFile::exists(settingsPath()));
    }

    void saveAsWritesAndShowsTheMessage()
    {
        QList<QString> messages;
        // Records every message in order, including the empty one that clears it.
        connect(m_screen->session(), &DocumentSession::saveMessageChanged, this,
                [&](const QString &m) { messages << m; });

        // Cancelled: nothing written, the message goes away at once.
        m_platform->saveAnswers.push_back(std::nullopt);
        auto cancelled = start(m_screen->saveAsFileAsync());
        QTRY_VERIFY(cancelled->has_value());
        QCOMPARE(**cancelled, false);
        // The prompt suggests "document.md" for a document without a file.
        QCOMPARE(m_platform->saveSuggestions, QStringList{QStringLiteral("document.md")});
        QCOMPARE(m_screen->session()->saveMessage(), QString());
        QVERIFY(!m_screen->session()->isSaving());
        // A cancel shows "Saving..." and then clears the message at once, with no "Saved" between.
        QCOMPARE(messages, (QList<QString>{QStringLiteral("Saving..."), QString()}));

        // Chosen: the editor's text on disk, byte for byte; "Saved" for 2 seconds.
        messages.clear();
        const QString target = path(QStringLiteral("welcome.md"));
        m_platform->saveAnswers.push_back(target);
        auto saved = start(m_screen->saveAsFileAsync());
        QTRY_VERIFY(saved->has_value());
        QCOMPARE(**saved, true);
        QCOMPARE(readBytes(target), m_screen->sourcePane()->text().toUtf8());
        QCOMPARE(m_screen->session()->currentFile(), std::optional<QString>(target));
        QCOMPARE(m_screen->session()->saveMessage(), QStringLiteral("Saved"));
        // "Saved" is still shown after 1.5 s and has cleared within 1.5 s more, so it lasts about
        // two seconds.
        QTest::qWait(1500);
        QCOMPARE(m_screen->session()->saveMessage(), QStringLiteral("Saved"));
        QTRY_COMPARE_WITH_TIMEOUT(m_screen->session()->saveMessage(), QString(), 1500);
        QCOMPARE(messages, (QList<QString>{QStringLiteral("Saving..."), QStringLiteral("Saved"), QString()}));
        if (hasEditor()) {
            QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillory - ") + target);
            QCOMPARE(m_screen->session()->history().size(),
                     1); // the welcome document becomes the first entry
        }

        // Ctrl+S on a titled document writes in place.
        auto again = start(m_screen->saveFileAsync());
        QTRY_VERIFY(*again);
        // Still two suggestions, so the in-place save did not show a prompt.
        QCOMPARE(m_platform->saveSuggestions.size(), 2);
        QCOMPARE(m_screen->session()->saveMessage(), QStringLiteral("Saved"));
    }

    void failedSaveShowsTheErrorAndKeepsTheFile()
    {
        // The folder "locked" is never created, so the write must fail.
        const QString target = path(QStringLiteral("locked/doc.md"));
        m_screen->session()->setCurrentFile(target); // its folder does not exist
        auto done = start(m_screen->saveFileAsync());
        QTRY_VERIFY(*done);
        QCOMPARE(m_screen->session()->saveMessage(), QStringLiteral("Save failed"));
        QVERIFY(!m_screen->session()->isSaving());
        ModalDialog *error = theDialog();
        QCOMPARE(titleOf(error), QStringLiteral("Error"));
        QVERIFY(bodyOf(error).startsWith(QStringLiteral("Failed to save file: ")));
        QCOMPARE(m_screen->session()->currentFile(), std::optional<QString>(target));
        QVERIFY(click(error, QStringLiteral("OK")));
        // Once the error is acknowledged, the focus goes back to the screen.
        QTRY_COMPARE(m_window->focusWidget(), m_screen);
    }

    void openReportsFailuresAndIgnoresCancel()
    {
        const QString title = m_window->windowTitle();
        // A cancelled open prompt leaves the title unchanged and shows no dialog.
        m_platform->openAnswers.push_back(std::nullopt);
        auto cancelled = start(m_screen->openFile());
        QTRY_VERIFY(*cancelled);
        QVERIFY(openDialogs().isEmpty());
        QCOMPARE(m_window->windowTitle(), title);

        const QString bad = path(QStringLiteral("latin1.md"));
        // The file holds a byte sequence that is not valid UTF-8; opening it must end in an error
        // dialog and leave the current file unset.
        writeBytes(bad, "caf\xe9");
        m_platform->openAnswers.push_back(bad);
        auto failed = start(m_screen->openFile());
        QTRY_VERIFY(*failed);
        ModalDialog *error = theDialog();
        QCOMPARE(titleOf(error), QStringLiteral("Error"));
        QVERIFY(bodyOf(error).startsWith(QStringLiteral("Failed to open file: ")));
        QCOMPARE(m_screen->session()->currentFile(), std::nullopt);
    }

    void newAsksForConfirmation()
    {
        auto done = start(m_screen->newFile());
        QTRY_VERIFY(*done);
        ModalDialog *confirm = theDialog();
        QCOMPARE(titleOf(confirm), QStringLiteral("New File"));
        // Cancel leaves everything as it was, still in preview mode.
        QVERIFY(click(confirm, QStringLiteral("Cancel")));
        QTRY_VERIFY(openDialogs().isEmpty());
        QVERIFY(m_screen->isPreviewMode());

        if (!hasEditor())
            return;
        done = start(m_screen->newFile());
        QTRY_VERIFY(*done);
        // OK empties the text, switches to edit mode, drops the file name from the title and
        // unsets the current file.
        QVERIFY(click(theDialog(), QStringLiteral("OK")));
        QTRY_VERIFY(openDialogs().isEmpty());
        QCOMPARE(m_screen->sourcePane()->text(), QString());
        QVERIFY(!m_screen->isPreviewMode());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillory"));
        QCOMPARE(m_screen->session()->currentFile(), std::nullopt);
    }

    // The leave guard's decisions on the screen, with real files.
    void guardDecisions_data()
    {
        // Situation names which documents get an edit; an empty title means no dialog is expected.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedBody");
        QTest::newRow("nothing unsaved") << "clean"
                                         << ""
                                         << "";
        QTest::newRow("the current one unsaved") << "current"
                                                 << "Unsaved Changes"
                                                 << "You have unsaved changes. Save before quitting?";
        QTest::newRow("two unsaved") << "two"
                                     << "Unsaved Changes"
                                     << "You have unsaved changes in 2 documents. Save all before quitting?";
        QTest::newRow("one unsaved, not on screen")
            << "other"
            << "Unsaved Changes"
            << "You have unsaved changes in 1 document. Save all before quitting?";
    }
    void guardDecisions()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedBody);
        if (!hasEditor())
            QSKIP("needs the source editor");
        const QString a = path(QStringLiteral("a.md"));
        const QString b = path(QStringLiteral("b.md"));
        writeBytes(a, "alpha\n");
        writeBytes(b, "beta\n");
        // a goes in first and b is pushed after it, so b is on screen. "other" edits only a,
        // behind b; "current" edits only b; "two" edits both.
        install(QStringLiteral("alpha\n"), a, HistoryMode::Reset);
        if (situation == QLatin1String("two") || situation == QLatin1String("other"))
            edit(QStringLiteral("A"));
        install(QStringLiteral("beta\n"), b, HistoryMode::Push);
        if (situation == QLatin1String("two") || situation == QLatin1String("current"))
            edit(QStringLiteral("B"));

        auto quit = start(m_screen->quitApp());
        // With nothing unsaved, quitting ends straight away with exit code 0.
        if (expectedTitle.isEmpty()) {
            QTRY_VERIFY(*quit);
            QCOMPARE(m_platform->exitCodes, QList<int>{0});
            return;
        }
        QTRY_VERIFY(theDialog());
        QCOMPARE(titleOf(theDialog()), expectedTitle);
        QCOMPARE(bodyOf(theDialog()), expectedBody);

        // Cancel stays; Discard leaves without writing anything.
        QVERIFY(click(theDialog(), QStringLiteral("Cancel")));
        QTRY_VERIFY(*quit);
        QVERIFY(m_platform->exitCodes.isEmpty());
        quit = start(m_screen->quitApp());
        QTRY_VERIFY(theDialog());
        QVERIFY(click(theDialog(), QStringLiteral("Discard")));
        QTRY_VERIFY(*quit);
        QCOMPARE(m_platform->exitCodes, QList<int>{0});
        // Discard leaves both files with their original bytes.
        QCOMPARE(readBytes(a), QByteArray("alpha\n"));
        QCOMPARE(readBytes(b), QByteArray("beta\n"));
    }

    void saveOnQuitWritesAndStays_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("button");
        QTest::newRow("one") << "current"
                             << "Save";
        QTest::newRow("several") << "two"
                                 << "Save All";
    }
    void saveOnQuitWritesAndStays()
    {
        QFETCH(QString, situation);
        QFETCH(QString, button);
        if (!hasEditor())
            QSKIP("needs the source editor");
        const QString a = path(QStringLiteral("a.md"));
        const QString b = path(QStringLiteral("b.md"));
        writeBytes(a, "alpha\n");
        writeBytes(b, "beta\n");
        install(QStringLiteral("alpha\n"), a, HistoryMode::Reset);
        if (situation == QLatin1String("two"))
            edit(QStringLiteral("A"));
        install(QStringLiteral("beta\n"), b, HistoryMode::Push);
        // Edits append at the end, so b's text becomes "beta\nB".
        edit(QStringLiteral("B"));

        auto quit = start(m_screen->quitApp());
        QTRY_VERIFY(theDialog());
        QVERIFY(click(theDialog(), button));
        QTRY_VERIFY(*quit);
        // With Save or Save All, the edits are written and the quit task ends without an exit
        // code.
        QVERIFY(m_platform->exitCodes.isEmpty()); // saving keeps the window open
        QCOMPARE(readBytes(b), QByteArray("beta\nB"));
        QCOMPARE(readBytes(a),
                 situation == QLatin1String("two") ? QByteArray("alpha\nA") : QByteArray("alpha\n"));

        // Quitting again finds nothing unsaved, asks nothing and ends.
        quit = start(m_screen->quitApp());
        QTRY_VERIFY(*quit);
        QVERIFY(openDialogs().isEmpty());
        QCOMPARE(m_platform->exitCodes, QList<int>{0});
    }

    void saveAllStopsAtAFailingWrite()
    {
        if (!hasEditor())
            QSKIP("needs the source editor");
        const QString a = path(QStringLiteral("a.md"));
        // The folder "gone" is never created, so b's write fails during Save All.
        const QString b = path(QStringLiteral("gone/b.md"));
        writeBytes(a, "alpha\n");
        install(QStringLiteral("alpha\n"), a, HistoryMode::Reset);
        edit(QStringLiteral("A"));
        install(QStringLiteral("beta\n"), b, HistoryMode::Push);
        edit(QStringLiteral("B"));

        auto open = start(m_screen->openFile());
        QTRY_VERIFY(theDialog());
        QCOMPARE(bodyOf(theDialog()),
                 QStringLiteral("You have unsaved changes in 2 documents. Save all before opening a file?"));
        QVERIFY(click(theDialog(), QStringLiteral("Save All")));
        QTRY_VERIFY(*open);
        ModalDialog *error = theDialog();
        QCOMPARE(titleOf(error), QStringLiteral("Error"));
        // The error names the path that failed, followed by a colon and a line break.
        QVERIFY2(bodyOf(error).startsWith(QStringLiteral("Failed to save ") + b + QStringLiteral(":\n")),
                 qPrintable(bodyOf(error)));
        QCOMPARE(readBytes(a), QByteArray("alpha\nA")); // written before the failure
        QVERIFY(m_platform->openAnswers.empty());       // the open dialog was never shown
    }

    // Save All cannot pass over an untitled document: the open or new that follows
    // would drop it with the history. It asks where; a cancel keeps everything.
    void saveAllAsksWhereAnUntitledDocumentGoes_data()
    {
        QTest::addColumn<bool>("untitledIsCurrent");
        QTest::newRow("untitled behind the current document") << false;
        QTest::newRow("untitled is the current document") << true;
    }
    void saveAllAsksWhereAnUntitledDocumentGoes()
    {
        QFETCH(bool, untitledIsCurrent);
        if (!hasEditor())
            QSKIP("needs the source editor");
        const QString b = path(QStringLiteral("b.md"));
        const QString untitled = path(QStringLiteral("untitled.md"));
        const QString next = path(QStringLiteral("next.md"));
        writeBytes(b, "beta\n");
        writeBytes(next, "next\n");
        QFile::remove(untitled);
        // An empty document without a file starts the history; "draft" typed into it is its only
        // content.
        install(QString(), std::nullopt, HistoryMode::Reset);
        edit(QStringLiteral("draft"));
        install(QStringLiteral("beta\n"), b, HistoryMode::Push);
        edit(QStringLiteral("B"));
        if (untitledIsCurrent) {
            // Going back makes the untitled document the one on screen in the second row.
            auto back = start(m_screen->navigateHistory(-1));
            QTRY_VERIFY(*back);
        }
        const QString title = m_window->windowTitle();

        // First round: the prompt for the untitled document is cancelled, so Save All stops before
        // any write and the open does not go ahead.
        m_platform->saveAnswers = {std::nullopt};
        auto open = start(m_screen->openFile());
        QTRY_VERIFY(theDialog());
        QVERIFY(click(theDialog(), QStringLiteral("Save All")));
        QTRY_VERIFY(*open);
        QCOMPARE(readBytes(b), QByteArray("beta\n")); // nothing written
        QCOMPARE(readBytes(untitled), QByteArray("<missing>"));
        QCOMPARE(m_window->windowTitle(), title);

        // Second round: the untitled document is saved to untitled.md, b is written, and next.md
        // is opened; the checks after it show that both queued answers were used.
        m_platform->saveAnswers = {untitled};
        m_platform->openAnswers = {next};
        open = start(m_screen->openFile());
        QTRY_VERIFY(theDialog());
        QVERIFY(click(theDialog(), QStringLiteral("Save All")));
        QTRY_VERIFY(*open);
        QCOMPARE(readBytes(untitled), QByteArray("draft"));
        QCOMPARE(readBytes(b), QByteArray("beta\nB"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillory - ") + next);
        QVERIFY(m_platform->saveAnswers.empty() && m_platform->openAnswers.empty());
    }

    void backAndForwardKeepEditsAndMode()
    {
        if (!hasEditor())
            QSKIP("needs the source editor");
        const QString a = path(QStringLiteral("a.md"));
        const QString b = path(QStringLiteral("b.md"));
        writeBytes(a, "alpha\n");
        writeBytes(b, "beta\n");
        install(QStringLiteral("alpha\n"), a, HistoryMode::Reset);
        edit(QStringLiteral("A"));
        install(QStringLiteral("beta\n"), b, HistoryMode::Push);
        // Pushing b lets back return to a, with nothing ahead yet.
        QVERIFY(m_screen->session()->history().canGoBack());
        QVERIFY(!m_screen->session()->history().canGoForward());

        auto back = start(m_screen->navigateHistory(-1));
        QTRY_VERIFY(*back);
        // Going back brings a's edited text from memory, "alpha\nA", not the file's "alpha\n".
        QCOMPARE(m_screen->sourcePane()->text(), QStringLiteral("alpha\nA"));
        QCOMPARE(m_screen->session()->currentFile(), std::optional<QString>(a));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillory - ") + a);
        QVERIFY(m_screen->isPreviewMode());
        QVERIFY(m_screen->session()->history().canGoForward());

        auto forward = start(m_screen->navigateHistory(+1));
        QTRY_VERIFY(*forward);
        QCOMPARE(m_screen->sourcePane()->text(), QStringLiteral("beta\n"));
        QVERIFY(m_screen->isPreviewMode());

        // The edited document left behind still counts when leaving.
        auto quit = start(m_screen->quitApp());
        QTRY_VERIFY(theDialog());
        QCOMPARE(bodyOf(theDialog()),
                 QStringLiteral("You have unsaved changes in 1 document. Save all before quitting?"));
    }

    void backRestoresThePreviewScrollOffset()
    {
        if (!hasEditor() || !m_screen->previewPane()->scrollBar())
            QSKIP("needs the source editor and the preview");
        QString longText;
        // 300 paragraphs make the preview tall enough to scroll past 700.
        for (int i = 0; i < 300; ++i)
            longText += QStringLiteral("Paragraph %1\n\n").arg(i);
        const QString a = path(QStringLiteral("long.md"));
        writeBytes(a, longText.toUtf8());
        install(longText, a, HistoryMode::Reset);
        QScrollBar *bar = m_screen->previewPane()->scrollBar();
        QTRY_VERIFY(bar->maximum() > 1000);
        bar->setValue(700);

        install(QStringLiteral("short\n"), std::nullopt, HistoryMode::Push);
        // The short document does not scroll at all, so a maximum of 0 shows it is the one in the
        // preview.
        QTRY_COMPARE(m_screen->previewPane()->scrollBar()->maximum(), 0);
        auto back = start(m_screen->navigateHistory(-1));
        QTRY_VERIFY(*back);
        // Back restores the offset of 700 that a had when it was left.
        QTRY_COMPARE(m_screen->previewPane()->scrollBar()->value(), 700);

        // In edit mode no offset is restored, and the mode stays.
        auto forward = start(m_screen->navigateHistory(+1));
        QTRY_VERIFY(*forward);
        m_screen->toggleMode();
        QTRY_VERIFY(!m_screen->isPreviewMode());
        back = start(m_screen->navigateHistory(-1));
        QTRY_VERIFY(*back);
        // Going back from edit mode stays in edit mode.
        QVERIFY(!m_screen->isPreviewMode());
    }

    void externalChangeIsNoticedAndReloaded()
    {
        if (!hasEditor())
            QSKIP("needs the source editor");
        const QString a = path(QStringLiteral("watched.md"));
        writeBytes(a, "first\n");
        install(QStringLiteral("first\n"), a, HistoryMode::Reset);

        // Our own save is not somebody else's change.
        edit(QStringLiteral("mine"));
        auto saved = start(m_screen->saveFileAsync());
        QTRY_VERIFY(*saved);
        // The app's own save must not be taken for a change by another program; a fixed wait is
        // used because the check is that no dialog appears.
        QTest::qWait(2600);
        QVERIFY(openDialogs().isEmpty());

        writeBytes(a, "changed by another program\n");
        QTRY_VERIFY_WITH_TIMEOUT(theDialog(), 3000);
        QCOMPARE(titleOf(theDialog()), QStringLiteral("File Changed on Disk"));
        QVERIFY(bodyOf(theDialog()).contains(QStringLiteral("while you were viewing it")));
        // A further change while the question is open brings no second question.
        writeBytes(a, "changed again by another program\n");
        // The second write while the question is open must not add a second dialog.
        QTest::qWait(2300);
        QCOMPARE(openDialogs().size(), 1);
        QVERIFY(click(theDialog(), QStringLiteral("Reload")));
        // Reload loads the latest content, the second write, not the one that was asked about.
        QTRY_COMPARE(m_screen->sourcePane()->text(), QStringLiteral("changed again by another program\n"));
        // The accepted version is not reported again.
        QTest::qWait(2300);
        QVERIFY(openDialogs().isEmpty());

        // Deleting the file is not reported.
        QVERIFY(QFile::remove(a));
        // A deleted file brings no question either.
        QTest::qWait(2300);
        QVERIFY(openDialogs().isEmpty());
    }

    // A mode switch while the question is open takes the stamp again; a further
    // change then still brings no second question over the first. Once it is
    // answered, the next change is asked about again.
    void oneQuestionAtATimeAcrossAModeSwitch()
    {
        if (!hasEditor())
            QSKIP("needs the source editor");
        const QString a = path(QStringLiteral("watched.md"));
        writeBytes(a, "first\n");
        install(QStringLiteral("first\n"), a, HistoryMode::Reset);

        writeBytes(a, "changed by another program\n");
        QTRY_VERIFY_WITH_TIMEOUT(theDialog(), 3000);
        // The mode is switched while the question is still open.
        m_screen->toggleMode();
        writeBytes(a, "changed again by another program\n");
        QTest::qWait(2300);
        QCOMPARE(openDialogs().size(), 1);
        QVERIFY(click(theDialog(), QStringLiteral("Cancel")));
        QTRY_VERIFY(openDialogs().isEmpty());
        // After Cancel, no further question comes for the change that was already asked about.
        QTest::qWait(2300);
        QVERIFY(openDialogs().isEmpty());

        writeBytes(a, "and a third time\n");
        // A new change after the answer is asked about again.
        QTRY_VERIFY_WITH_TIMEOUT(theDialog(), 3000);
        QVERIFY(click(theDialog(), QStringLiteral("Cancel")));
        QTRY_VERIFY(openDialogs().isEmpty());
    }
};

QTEST_MAIN(TestDocumentFlows)
#include "tst_documentflows.moc"
