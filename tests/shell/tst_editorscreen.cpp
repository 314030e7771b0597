// SPDX-License-Identifier: MIT
#include "editor/codeeditor.h"
#include "editor/sourcepane.h"
#include "preview/previewpane.h"
#include "preview/previewview.h"
#include "shell/keyboardhook.h"
#include "shell/markdowneditorscreenstate.h"
#include "shell/progressstrip.h"
#include "shell/statusbarwidget.h"
#include "shell/toolbarwidget.h"
#include "support/testplatform.h"
#include "text/textops.h"
#include "window/appwindow.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace quillory;

// Counts the key presses that reach a widget, i.e. that the global handler let through.
class PressCounter : public QObject
{
public:
    int count = 0;
    int key = 0;
    // Returns false for every event, so the filter only watches and never swallows. The count
    // therefore shows exactly which presses got past the global key handling and reached the
    // widget.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == key)
            ++count;
        return false;
    }
};

// init() builds a fresh platform, window and screen before each test, and cleanup() tears them
// down. The helpers send keys to the window handle, so every press goes through the whole keyboard
// path, including the global shortcut handling, rather than straight into one widget.
class TstEditorScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Tests read its saveSuggestions and exitCodes lists to learn whether a save or a quit command
    // ran. It is created before the window in init() and reset after it in cleanup().
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<AppWindow> m_window;
    // A QPointer, because the screen is parented to the window: resetting m_window deletes it and
    // leaves this pointer null instead of dangling.
    QPointer<MarkdownEditorScreenState> m_screen;
    // Raised by the theme callback handed to the screen in init(). Tests see theme requests
    // through it without any real theme change, and init() sets it back to 0.
    int m_themeToggles = 0;

    // Keys sent to this native window are delivered as real input is, so the screen's shortcut
    // handling sees them before any focused widget does.
    QWindow *win() const { return m_window->windowHandle(); }
    // Where chord() sends its keys: the main window unless a test says otherwise.
    QWindow *m_chordTarget = nullptr;
    // Reaches through the source pane, so it is only valid while m_screen is alive, between init()
    // and cleanup().
    CodeEditor *editor() const { return m_screen->sourcePane()->editor(); }

    // Presses with the modifier keys really held, as a person does.
    void chord(Qt::Key key, bool ctrl = false, bool shift = false)
    {
        // A test that opens a dialog points m_chordTarget at the dialog's window and must set it
        // back to null afterwards.
        QWindow *target = m_chordTarget ? m_chordTarget : win();
        Qt::KeyboardModifiers mods;
        // Control goes down as its own press before the letter, so code that tracks held modifiers
        // sees it held, as it is for a person.
        if (ctrl) {
            QTest::keyPress(target, Qt::Key_Control);
            mods |= Qt::ControlModifier;
        }
        if (shift) {
            // If Control is held, the Shift press already carries ControlModifier, as a real
            // keyboard reports it.
            QTest::keyPress(target, Qt::Key_Shift, mods);
            mods |= Qt::ShiftModifier;
        }
        // The key's press and release both carry the full modifier set that was built up above.
        QTest::keyPress(target, key, mods);
        QTest::keyRelease(target, key, mods);
        // Modifiers are released in the reverse of the order they were pressed.
        if (shift)
            QTest::keyRelease(target, Qt::Key_Shift, mods);
        if (ctrl)
            QTest::keyRelease(target, Qt::Key_Control);
    }

    void enterEditMode()
    {
        // Ctrl+E toggles the mode, so it is only pressed from view mode; calling this helper in
        // edit mode leaves the mode as it is.
        if (m_screen->isPreviewMode())
            chord(Qt::Key_E, true);
        QVERIFY(!m_screen->isPreviewMode());
        // Focus may move to the editor on a later turn of the event loop, so this waits for it
        // instead of checking once.
        QTRY_VERIFY(editor()->hasFocus());
    }

    void setText(const QString &text)
    {
        // With false as the last argument the mode stays as it is; updateStateInstallsADocument
        // shows that true switches to edit mode.
        m_screen->updateState(text, std::nullopt, false);
        // Makes the editor hold the whole text now, instead of filling it in over later turns as
        // it does for a large text.
        editor()->finishLoading();
        // Lets queued work run, such as count and status bar updates, so the tests start from a
        // settled state.
        QCoreApplication::processEvents();
    }

    // The editor holds the whole text, and the event loop has not turned since.
    void installWithoutATurn(const QString &text)
    {
        m_screen->updateState(text, std::nullopt, false);
        // Unlike setText(), this does not turn the event loop, so any work the pane does in slices
        // on later turns is still pending when the test looks.
        editor()->finishLoading();
    }

    void placeCaret(int offset, int anchor = -1)
    {
        QTextCursor c(editor()->document());
        // The anchor is set first and the position is then moved with KeepAnchor. For example,
        // placeCaret(2, 8) selects offsets 2 to 8 with the anchor at 8, while anchor -1 makes no
        // selection.
        c.setPosition(anchor < 0 ? offset : anchor);
        c.setPosition(offset, QTextCursor::KeepAnchor);
        editor()->setTextCursor(c);
    }

private slots:
    void init()
    {
        // HOME points at a temporary directory that lives as long as the test object. Anything the
        // application writes under HOME lands there, shared by every test in this run.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_platform = std::make_unique<TestPlatform>();
        m_window = std::make_unique<AppWindow>();
        m_window->resize(1000, 700);
        m_themeToggles = 0;
        // The callback only counts theme toggles, so tests can check Ctrl+T and the theme button
        // without a real theme change.
        m_screen = new MarkdownEditorScreenState(
            MarkdownEditorScreen{{}, false, [this] { ++m_themeToggles; }}, m_window.get());
        m_window->setPage(m_screen);
        // The page is set and started before the window is shown, so the first exposure already
        // shows the welcome document.
        m_screen->start();
        m_window->show();
        // Key events sent to the window handle are only delivered once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
    }

    void cleanup()
    {
        // The window is destroyed first, which deletes the screen parented to it and nulls
        // m_screen; the platform goes after it.
        m_window.reset();
        m_platform.reset();
    }

    void startsWithTheWelcomeDocumentInViewMode()
    {
        const QString welcome = QString::fromUtf8(MarkdownEditorScreenState::kWelcomeText);
        QCOMPARE(m_screen->sourcePane()->text(), welcome);
        QVERIFY(m_screen->isPreviewMode());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillory"));
        // DocumentStats holds the word count and the character count; the welcome text's are
        // computed independently with textops.
        QCOMPARE(m_screen->sourcePane()->documentStats(),
                 (DocumentStats{textops::countWords(welcome), welcome.size()}));
        QVERIFY(!m_screen->statusBar()->isVisible());
        ToolbarWidget *bar = m_screen->toolbar();
        // In view mode with nothing loaded from disk, there is nothing to go back or forward to,
        // and nothing to cut, paste, copy or go to a line in.
        QVERIFY(!bar->button(QStringLiteral("back"))->isEnabled());
        QVERIFY(!bar->button(QStringLiteral("forward"))->isEnabled());
        QVERIFY(!bar->button(QStringLiteral("cut"))->isEnabled());
        QVERIFY(!bar->button(QStringLiteral("paste"))->isEnabled());
        QVERIFY(!bar->button(QStringLiteral("goToLine"))->isEnabled());
        QVERIFY(!bar->button(QStringLiteral("copy"))->isEnabled());
        QCOMPARE(bar->button(QStringLiteral("print"))->toolTip(),
                 QStringLiteral("Print rendered document (F12)"));
        QCOMPARE(bar->button(QStringLiteral("find"))->toolTip(), QStringLiteral("Find (Ctrl+F)"));
        QCOMPARE(bar->button(QStringLiteral("mode"))->text(), QStringLiteral("Edit"));
        QCOMPARE(bar->button(QStringLiteral("mode"))->toolTip(),
                 QStringLiteral("Switch to Edit Mode (Ctrl+E)"));
        // The tooltip names the theme the button would switch to, not the current one.
        QCOMPARE(bar->button(QStringLiteral("theme"))->toolTip(), QStringLiteral("Switch to Dark (Ctrl+T)"));
    }

    void ctrlESwitchesModesAndThePreviewGetsTheTextAtOnce()
    {
        QSignalSpy modes(m_screen.data(), &MarkdownEditorScreenState::previewModeChanged);
        enterEditMode();
        // A single switch must signal exactly once.
        QCOMPARE(modes.count(), 1);
        QVERIFY(m_screen->statusBar()->isVisible());
        ToolbarWidget *bar = m_screen->toolbar();
        QCOMPARE(bar->button(QStringLiteral("mode"))->text(), QStringLiteral("View"));
        QCOMPARE(bar->button(QStringLiteral("print"))->toolTip(), QStringLiteral("Print source (F12)"));
        QCOMPARE(bar->button(QStringLiteral("find"))->toolTip(), QStringLiteral("Find/Replace (Ctrl+F)"));
        // Paste and go-to-line are offered in edit mode, while cut stays disabled until something
        // is selected.
        QVERIFY(bar->button(QStringLiteral("paste"))->isEnabled());
        QVERIFY(bar->button(QStringLiteral("goToLine"))->isEnabled());
        QVERIFY(!bar->button(QStringLiteral("cut"))->isEnabled());

        QSignalSpy preview(m_screen->previewPane(), &PreviewPane::sourceChanged);
        for (const char c : {'x', 'y'})
            QTest::keyClick(win(), c);
        // The caret starts at offset 0, so the two letters land before the welcome heading.
        QVERIFY(m_screen->sourcePane()->text().startsWith(QStringLiteral("xy# Welcome")));
        // Typing alone only starts the pause; nothing has reached the preview yet.
        QCOMPARE(preview.count(), 0); // the preview waits for the pause
        chord(Qt::Key_E, true);
        QVERIFY(m_screen->isPreviewMode());
        // Switching to view mode hands the current text over at once, without waiting for the
        // pause to end.
        QCOMPARE(preview.count(), 1);
        QCOMPARE(preview.last().at(0).toString(), m_screen->sourcePane()->text());
        // Leaving edit mode moves focus from the editor to the screen itself.
        QTRY_VERIFY(m_screen->hasFocus());
    }

    void thePreviewFollowsThreeHundredMillisecondsAfterTheLastChange()
    {
        enterEditMode();
        QSignalSpy preview(m_screen->previewPane(), &PreviewPane::sourceChanged);
        // Each key restarts the pause. With the keys about 100 ms apart, the last one lands near
        // 300 ms and the count is still 0 near 400 ms; the one update comes about 300 ms after the
        // last key.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(win(), Qt::Key_A);
            QTest::qWait(100);
        }
        QCOMPARE(preview.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(preview.count(), 1, 1000);
        // All four letters are typed at offset 0, before the welcome heading's '#'.
        QVERIFY(preview.last().at(0).toString().startsWith(QStringLiteral("aaaa#")));
    }

    // The source pane owns the text; the preview takes a copy only of a text that
    // changed. A large document installed in view mode goes to the preview once:
    // the pause after it copies nothing and renders nothing again. An edit reaches
    // the preview after the pause, and a switch to view mode shows the text as it
    // is at once.
    void thePreviewTakesOnlyAChangedText()
    {
        QVERIFY(m_screen->isPreviewMode());
        SourcePane *source = m_screen->sourcePane();
        PreviewPane *preview = m_screen->previewPane();
        // Each paragraph is about 977 characters: 960 of repeated words plus its label and two
        // line feeds. 2000 of them come to roughly 1.95 million UTF-16 units, close to 4 MB.
        QString big; // a few MB
        for (int i = 0; i < 2000; ++i)
            big += QStringLiteral("Paragraph %1 ").arg(i) + QStringLiteral("with some words ").repeated(60) +
                   QStringLiteral("\n\n");
        // Four spies: settled counts pauses that ended, copies counts texts the source pane
        // prepared for the preview, taken counts texts the preview accepted, and rendered counts
        // finished renders.
        QSignalSpy settled(source, &SourcePane::textSettled);
        QSignalSpy copies(source, &SourcePane::previewTextReady);
        QSignalSpy taken(preview, &PreviewPane::sourceChanged);
        QSignalSpy rendered(preview, &PreviewPane::renderFinished);
        m_screen->updateState(big, std::nullopt, false);
        // Installing a text in view mode gives it to the preview before updateState() returns.
        QCOMPARE(taken.count(), 1);
        QCOMPARE(preview->source(), big);
        QVERIFY(rendered.wait(60000));
        QTRY_VERIFY(settled.count() > 0);
        QTest::qWait(200); // time for a copy in slices to finish, were one started
        // The pause after the install ended without a copy, because the preview already held this
        // exact text.
        QCOMPARE(copies.count(), 0);
        QCOMPARE(taken.count(), 1);
        QCOMPARE(rendered.count(), 1);

        enterEditMode();
        QTRY_VERIFY_WITH_TIMEOUT(!editor()->isLoading(), 30000);
        // The caret goes to offset 0 after the editor has finished filling in, so the typed z is
        // the document's first character.
        placeCaret(0);
        QTest::keyClick(win(), Qt::Key_Z);
        QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 2, 5000);
        // One edit leads to exactly one copy for the preview after the pause.
        QCOMPARE(copies.count(), 1);
        QCOMPARE(preview->source(), m_screen->sourcePane()->text());
        QVERIFY(preview->source().startsWith(QStringLiteral("zParagraph 0 ")));

        QTest::keyClick(win(), Qt::Key_Q);
        chord(Qt::Key_E, true);
        QVERIFY(m_screen->isPreviewMode());
        // The switch hands over the text with q at once, so taken reaches 3 without waiting for
        // the pause.
        QCOMPARE(taken.count(), 3);
        QCOMPARE(preview->source(), m_screen->sourcePane()->text());
        QVERIFY(preview->source().startsWith(QStringLiteral("zqParagraph 0 ")));
        // The rendered document catches up later; rendering a text this size may take long, hence
        // the 60 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(m_screen->previewPane()->view()->document()->toPlainText().startsWith(
                                     QStringLiteral("zqParagraph 0 ")),
                                 60000);
        // Waiting past one full pause after the switch proves that the earlier pending pause makes
        // no second copy or hand-over for unchanged text.
        QTest::qWait(SourcePane::kPreviewDebounceMs + 200);
        QCOMPARE(copies.count(), 1);
        QCOMPARE(taken.count(), 3);
    }

    void overwriteMode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caret");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCaret");
        // Each row gives the text, the caret offset, the key typed with insert mode off, and the
        // expected text and caret.
        QTest::newRow("replaces the next letter")
            << QStringLiteral("abc") << 1 << Qt::Key_X << QStringLiteral("axc") << 2;
        // Offset 2 is just before the line feed: overwriting must not eat the line break, so the x
        // is inserted.
        QTest::newRow("end of line inserts")
            << QStringLiteral("ab\ncd") << 2 << Qt::Key_X << QStringLiteral("abx\ncd") << 3;
        QTest::newRow("end of text inserts")
            << QStringLiteral("ab") << 2 << Qt::Key_X << QStringLiteral("abx") << 3;
        // Return still inserts a break and keeps the b it would otherwise have replaced.
        QTest::newRow("enter inserts a line break")
            << QStringLiteral("abc") << 1 << Qt::Key_Return << QStringLiteral("a\nbc") << 2;
        // Overwriting an a with an a leaves the text as it was, but the caret still moves from 1
        // to 2.
        QTest::newRow("same letter as the next")
            << QStringLiteral("aab") << 1 << Qt::Key_A << QStringLiteral("aab") << 2;
    }

    void overwriteMode()
    {
        QFETCH(QString, text);
        QFETCH(int, caret);
        QFETCH(Qt::Key, key);
        QFETCH(QString, expected);
        QFETCH(int, expectedCaret);
        enterEditMode();
        setText(text);
        placeCaret(caret);
        QSignalSpy insertSpy(m_screen->sourcePane(), &SourcePane::insertModeChanged);
        // Insert mode is on by default, so one Insert press turns it off with exactly one signal.
        chord(Qt::Key_Insert);
        QCOMPARE(insertSpy.count(), 1);
        QVERIFY(!m_screen->sourcePane()->insertMode());
        QCOMPARE(m_screen->statusBar()->insertText(), QStringLiteral("INS: Off"));
        QTest::keyClick(win(), key);
        QCOMPARE(m_screen->sourcePane()->text(), expected);
        QCOMPARE(editor()->textCursor().position(), expectedCaret);
        // The character count stays in step with the overwrite, including the cases that insert.
        QCOMPARE(m_screen->sourcePane()->documentStats().characters, qint64(expected.size()));
    }

    void insertModeNeverCorrects()
    {
        enterEditMode();
        setText(QStringLiteral("abc"));
        placeCaret(1);
        QTest::keyClick(win(), Qt::Key_X);
        // With the default insert mode the x goes in before b, and nothing is replaced.
        QCOMPARE(m_screen->sourcePane()->text(), QStringLiteral("axbc"));
    }

    void countsAndCaretFollowEveryKindOfEdit()
    {
        enterEditMode();
        setText(QStringLiteral("alpha beta\ngamma"));
        // A fixed seed keeps the 300 steps the same on every run.
        QRandomGenerator random(7);
        const QList<Qt::Key> keys{Qt::Key_A,      Qt::Key_Space, Qt::Key_Return, Qt::Key_Backspace,
                                  Qt::Key_Delete, Qt::Key_Left,  Qt::Key_Right,  Qt::Key_B};
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted words\nhere"));
        for (int i = 0; i < 300; ++i) {
            // Values 0 to 3 (one in five steps in all) pick undo, redo, paste or a random
            // selection; the other 16 values press a random key.
            const int r = int(random.bounded(20));
            if (r == 0) {
                editor()->undo();
            } else if (r == 1) {
                editor()->redo();
            } else if (r == 2) {
                editor()->paste();
            } else if (r == 3) {
                const int len = int(m_screen->sourcePane()->text().size());
                // The anchor and position are drawn independently from 0 to len, so selections run
                // in both directions and may be empty.
                placeCaret(int(random.bounded(len + 1)), int(random.bounded(len + 1)));
            } else {
                QTest::keyClick(win(), keys.at(int(random.bounded(int(keys.size())))));
            }
            QString live = editor()->document()->toRawText();
            // toRawText() separates blocks with U+2029, so it is mapped back to the line feeds the
            // source pane uses before comparing.
            live.replace(QChar::ParagraphSeparator, u'\n');
            QCOMPARE(m_screen->sourcePane()->text(), live);
            QCOMPARE(m_screen->sourcePane()->documentStats(),
                     (DocumentStats{textops::countWords(live), live.size()}));
            const QTextCursor c = editor()->textCursor();
            // The expected caret is computed from the anchor, not the position, because the status
            // shows the selection's base; caretFor turns the block number and column into a line
            // and column.
            const QTextBlock block = c.document()->findBlock(c.anchor());
            const textops::Caret caret =
                textops::caretFor(live, {block.blockNumber(), c.anchor() - block.position()});
            QCOMPARE(m_screen->sourcePane()->cursorPosition(), (CursorPosition{caret.line, caret.column}));
        }
    }

    void wordsOfALargeDocumentAreCountedInSlices()
    {
        enterEditMode();
        QString text;
        for (int i = 0; i < 40000; ++i)
            text += QStringLiteral("word%1 and\u00A0more,words\n").arg(i);
        installWithoutATurn(text);
        // The first piece is counted at once, the rest on later turns.
        QVERIFY(m_screen->sourcePane()->documentStats().words < textops::countWords(text));
        // The character count, unlike the words, is exact at once.
        QCOMPARE(m_screen->sourcePane()->documentStats().characters, qint64(text.size()));
        // Without any edit, the count is completed and shown.
        QTRY_COMPARE(m_screen->sourcePane()->documentStats(),
                     (DocumentStats{textops::countWords(text), text.size()}));
        QCOMPARE(m_screen->statusBar()->countsText(),
                 QStringLiteral("Words: %1, Chars: %2").arg(textops::countWords(text)).arg(text.size()));
    }

    void typingWhileTheWordsAreCountedKeepsThemExact()
    {
        enterEditMode();
        QString text;
        for (int i = 0; i < 40000; ++i)
            text += QStringLiteral("w%1 x\ty\u3000z\n").arg(i);
        installWithoutATurn(text);
        QVERIFY(m_screen->sourcePane()->documentStats().words < textops::countWords(text));
        // Edits before, inside and after the part counted so far: first all in
        // one turn, then with turns of the event loop in between.
        QRandomGenerator random(3);
        const QList<Qt::Key> keys{Qt::Key_A, Qt::Key_Space, Qt::Key_Return, Qt::Key_Backspace,
                                  Qt::Key_Delete};
        // (The first piece counted ends near 64 Ki units.)
        const QList<int> near{0, 100, 65530, 65536, 65540, int(text.size())};
        // Even steps put the caret anywhere; odd steps put it near a boundary, for example 65536
        // minus 2 gives 65534. The first 20 edits all happen in one turn, and the last 20 each let
        // the counting slices run in between.
        for (int i = 0; i < 40; ++i) {
            const int len = int(m_screen->sourcePane()->text().size());
            placeCaret(
                std::min(len, i % 2 ? near.at(int(random.bounded(int(near.size())))) - int(random.bounded(3))
                                    : int(random.bounded(len + 1))));
            QTest::keyClick(win(), keys.at(int(random.bounded(int(keys.size())))));
            if (i >= 20)
                QCoreApplication::processEvents();
        }
        QString live = editor()->document()->toRawText();
        live.replace(QChar::ParagraphSeparator, u'\n');
        QCOMPARE(m_screen->sourcePane()->text(), live);
        // The remaining slices finish on later turns, and the final count must match a fresh count
        // of the edited text.
        QTRY_COMPARE(m_screen->sourcePane()->documentStats(),
                     (DocumentStats{textops::countWords(live), live.size()}));
    }

    void statusBarShowsTheSelectionBase()
    {
        enterEditMode();
        setText(QStringLiteral("1\n2\n3\n4\n5\n6"));
        // Selected from line 5 upwards to line 2.
        placeCaret(2, 8);
        QCOMPARE(m_screen->sourcePane()->cursorPosition(), (CursorPosition{5, 1}));
        QCOMPARE(m_screen->statusBar()->caretText(), QStringLiteral("Line: 5, Col: 1"));
        setText(QString());
        QCOMPARE(m_screen->statusBar()->countsText(), QStringLiteral("Words: 0, Chars: 0"));
        QCOMPARE(m_screen->statusBar()->caretText(), QStringLiteral("Line: 1, Col: 1"));
    }

    void observablesSignalOnlyOnChange()
    {
        QSignalSpy insertSpy(m_screen->sourcePane(), &SourcePane::insertModeChanged);
        QSignalSpy capsSpy(m_screen->sourcePane(), &SourcePane::capsLockChanged);
        // Both values are set to the ones they already hold, so neither emits a signal.
        m_screen->sourcePane()->setInsertMode(true);
        m_screen->sourcePane()->setCapsLock(false);
        QCOMPARE(insertSpy.count(), 0);
        QCOMPARE(capsSpy.count(), 0);
        // One Caps Lock press turns it on, emits exactly once and updates the status bar.
        chord(Qt::Key_CapsLock);
        QCOMPARE(capsSpy.count(), 1);
        QVERIFY(m_screen->sourcePane()->capsLock());
        QCOMPARE(m_screen->statusBar()->capsText(), QStringLiteral("CAP: On"));
    }

    void updateStateInstallsADocument()
    {
        // Both the CR LF pair and the lone CR become line feeds, so "a\r\nb\rc" is stored as
        // "a\nb\nc"; the path shows in the window title.
        m_screen->updateState(QStringLiteral("a\r\nb\rc"), QStringLiteral("/tmp/notes.md"), false);
        editor()->finishLoading();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillory - /tmp/notes.md"));
        QCOMPARE(m_screen->sourcePane()->text(), QStringLiteral("a\nb\nc"));
        QVERIFY(m_screen->isPreviewMode());
        // Without a path the title goes back to the bare name, and true switches to edit mode.
        m_screen->updateState(QString(), std::nullopt, true);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillory"));
        QVERIFY(!m_screen->isPreviewMode());
    }

    void installingTheSameTextKeepsTheCaret()
    {
        enterEditMode();
        setText(QStringLiteral("one\ntwo\nthree"));
        placeCaret(6);
        m_screen->updateState(QStringLiteral("one\ntwo\nthree"), QStringLiteral("/tmp/x.md"), false);
        QCOMPARE(editor()->textCursor().position(), 6);
    }

    void shortcutRows_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<bool>("ctrl");
        // handled means the global handler consumed the press, so the focused widget never saw it.
        QTest::addColumn<bool>("handled");
        QTest::newRow("caps lock passes on") << true << Qt::Key_CapsLock << false << false;
        QTest::newRow("insert passes on") << true << Qt::Key_Insert << false << false;
        QTest::newRow("ctrl+s") << true << Qt::Key_S << true << true;
        QTest::newRow("ctrl+n") << true << Qt::Key_N << true << true;
        QTest::newRow("ctrl+o") << true << Qt::Key_O << true << true;
        QTest::newRow("f12") << true << Qt::Key_F12 << false << true;
        QTest::newRow("ctrl+f12") << true << Qt::Key_F12 << true << true;
        QTest::newRow("ctrl+q") << true << Qt::Key_Q << true << true;
        QTest::newRow("ctrl+[") << true << Qt::Key_BracketLeft << true << true;
        QTest::newRow("ctrl+]") << true << Qt::Key_BracketRight << true << true;
        // Copy in edit mode, and copy in view mode with nothing selected, are both left to the
        // focused widget.
        QTest::newRow("ctrl+c in edit mode passes on") << true << Qt::Key_C << true << false;
        QTest::newRow("ctrl+c in view mode, nothing selected") << false << Qt::Key_C << true << false;
        QTest::newRow("ctrl+t") << true << Qt::Key_T << true << true;
        QTest::newRow("ctrl+/") << true << Qt::Key_Slash << true << true;
        QTest::newRow("f1") << true << Qt::Key_F1 << false << true;
        QTest::newRow("ctrl+f") << true << Qt::Key_F << true << true;
        // Go-to-line has no effect in view mode, so Ctrl+G is let through there.
        QTest::newRow("ctrl+g in view mode passes on") << false << Qt::Key_G << true << false;
        QTest::newRow("plain s") << true << Qt::Key_S << false << false;
        QTest::newRow("plain e") << true << Qt::Key_E << false << false;
    }

    void shortcutRows()
    {
        QFETCH(bool, editMode);
        QFETCH(Qt::Key, key);
        QFETCH(bool, ctrl);
        QFETCH(bool, handled);
        if (editMode)
            enterEditMode();
        // In edit mode the editor takes key presses; in view mode the screen does.
        QWidget *target = editMode ? static_cast<QWidget *>(editor()) : m_screen.data();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        PressCounter counter;
        counter.key = key;
        // The filter is installed on the target only around the chord, so it counts just this
        // press.
        target->installEventFilter(&counter);
        chord(key, ctrl);
        target->removeEventFilter(&counter);
        QCOMPARE(counter.count, handled ? 0 : 1);
        // Only Ctrl+T reaches the theme callback.
        QCOMPARE(m_themeToggles, key == Qt::Key_T && ctrl ? 1 : 0);
        // Runs any work the shortcut queued before cleanup() destroys the window.
        QCoreApplication::processEvents();
    }

    void autoRepeatNeverTriggers()
    {
        QTest::keyPress(win(), Qt::Key_Control);
        // Ctrl+E acts on its press, so the mode has already changed before any release.
        QTest::keyPress(win(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(!m_screen->isPreviewMode());
        // Held down: the window system repeats the key.
        for (int i = 0; i < 3; ++i) {
            // The fifth constructor argument marks the press as an auto-repeat. There are three
            // repeats, an odd number, so if each one toggled the mode the screen would end in view
            // mode.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier, QString(), true);
            QCoreApplication::sendEvent(win(), &press);
        }
        QTest::keyRelease(win(), Qt::Key_E, Qt::ControlModifier);
        QTest::keyRelease(win(), Qt::Key_Control);
        QVERIFY(!m_screen->isPreviewMode());
    }

    // Held down with the window system's repeat unmarked: as more presses of the
    // key still down, or as a release and a press at the same moment. The command
    // runs once, and a waiting one on the real release only.
    void aHeldShortcutRunsOncePerPress_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<bool>("pairs");
        QTest::newRow("save, presses") << Qt::Key_S << false;
        QTest::newRow("save, release and press pairs") << Qt::Key_S << true;
        QTest::newRow("mode, presses") << Qt::Key_E << false;
        QTest::newRow("mode, release and press pairs") << Qt::Key_E << true;
    }

    void aHeldShortcutRunsOncePerPress()
    {
        QFETCH(Qt::Key, key);
        QFETCH(bool, pairs);
        enterEditMode();
        QSignalSpy modes(m_screen.data(), &MarkdownEditorScreenState::previewModeChanged);
        // As the event timestamps show, the first repeat comes 500 ms after the press and later
        // ones 33 ms apart, matching a window system's key repeat.
        quint64 time = 1'000'000;
        // Sends a Ctrl+key event of the given type, with the current timestamp, straight to the
        // window.
        const auto send = [this, &time, key](QEvent::Type type) {
            QKeyEvent event(type, key, Qt::ControlModifier);
            event.setTimestamp(time);
            QCoreApplication::sendEvent(win(), &event);
        };
        QTest::keyPress(win(), Qt::Key_Control);
        send(QEvent::KeyPress);
        time += 500;
        for (int i = 0; i < 5; ++i, time += 33) {
            if (pairs) {
                send(QEvent::KeyRelease);
                // The press may come a moment after its release, on a later turn.
                QCoreApplication::processEvents();
            }
            send(QEvent::KeyPress);
            // Waiting past KeyboardHook::kRepeatPressWaitMs lets any delayed decision about the
            // press happen before the checks below.
            QTest::qWait(KeyboardHook::kRepeatPressWaitMs + 10);
            // The mode switched once on the first press; the repeats, whether plain presses or
            // release-and-press pairs, must not toggle it again.
            QCOMPARE(modes.count(), key == Qt::Key_E ? 1 : 0);
            QVERIFY(m_platform->saveSuggestions.isEmpty());
            // The save is still waiting for the real release, so it has not run yet and stays
            // pending.
            QCOMPARE(m_screen->hasPendingShortcut(), key == Qt::Key_S);
        }
        send(QEvent::KeyRelease);
        QTest::keyRelease(win(), Qt::Key_Control);
        if (key == Qt::Key_S)
            QTRY_COMPARE(m_platform->saveSuggestions.size(), 1);
        QTest::qWait(50);
        QCOMPARE(m_platform->saveSuggestions.size(), key == Qt::Key_S ? 1 : 0);
        QCOMPARE(modes.count(), key == Qt::Key_E ? 1 : 0);
        QVERIFY(!m_screen->hasPendingShortcut());
    }

    void deferredShortcutWaitsForItsKeyAndTheFirstWins()
    {
        enterEditMode();
        QTest::keyPress(win(), Qt::Key_Control);
        QTest::keyPress(win(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(m_screen->hasPendingShortcut());
        // Ctrl released first: the save still waits for S.
        QTest::keyRelease(win(), Qt::Key_Control);
        // Releasing Control does not cancel the waiting save; only the release of S ends it.
        QVERIFY(m_screen->hasPendingShortcut());
        // Ctrl+O meanwhile is dropped; its release does not run anything.
        QTest::keyPress(win(), Qt::Key_Control);
        QTest::keyPress(win(), Qt::Key_O, Qt::ControlModifier);
        QTest::keyRelease(win(), Qt::Key_O, Qt::ControlModifier);
        QTest::keyRelease(win(), Qt::Key_Control);
        // The Ctrl+O press and release both happen while the save waits, and neither runs anything
        // nor replaces it.
        QVERIFY(m_screen->hasPendingShortcut());
        // Releasing S runs the save and clears the pending shortcut.
        QTest::keyRelease(win(), Qt::Key_S);
        QVERIFY(!m_screen->hasPendingShortcut());
        // Ctrl+N runs at once even while a save waits.
        QTest::keyPress(win(), Qt::Key_F12);
        // F12 is likewise held pending until its own key is released.
        QVERIFY(m_screen->hasPendingShortcut());
        QTest::keyRelease(win(), Qt::Key_F12);
        QVERIFY(!m_screen->hasPendingShortcut());
    }

    // A modifier release the handler missed (the window was blocked) must not turn
    // later letters into commands: each event's own modifier state counts.
    void aStaleControlNeverTurnsLettersIntoCommands()
    {
        enterEditMode();
        setText(QString());
        // Control goes down, but its release is never sent, so the handler may still think it is
        // held.
        QTest::keyPress(win(), Qt::Key_Control);
        // Control's release went elsewhere; the next keys report it up.
        QTest::keyClick(win(), 'Q', Qt::ShiftModifier);
        QTest::keyClick(win(), Qt::Key_Z);
        QVERIFY(m_platform->exitCodes.isEmpty());
        // Both letters reach the editor as plain text.
        QTRY_COMPARE(m_screen->sourcePane()->text(), QStringLiteral("Qz"));
    }

    // The waiting save runs on the release of S itself, even when the held keys
    // were forgotten in between (the application briefly inactive).
    void aWaitingSaveWaitsForItsOwnKeyAcrossADeactivation()
    {
        enterEditMode();
        QTest::keyPress(win(), Qt::Key_Control);
        QTest::keyPress(win(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(m_screen->hasPendingShortcut());
        // The application goes inactive and then active again while S is still held.
        for (const Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationActive}) {
            QApplicationStateChangeEvent change(state);
            QCoreApplication::sendEvent(qApp, &change);
        }
        QTest::keyRelease(win(), Qt::Key_Control);
        // Releasing Control after the state change still does not run the waiting save.
        QVERIFY(m_screen->hasPendingShortcut());
        // Only the release of S itself runs the save and clears it.
        QTest::keyRelease(win(), Qt::Key_S);
        QVERIFY(!m_screen->hasPendingShortcut());
    }

    // With a dialog of Qt's or ours open, the application's shortcuts run nothing
    // behind it.
    void noShortcutRunsBehindADialog()
    {
        QDialog dialog(m_window.get());
        // open() shows the dialog modal to the main window.
        dialog.open();
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        // The keys go to the dialog's window, as a person's do.
        m_chordTarget = dialog.windowHandle();
        chord(Qt::Key_E, true);
        chord(Qt::Key_Q, true);
        chord(Qt::Key_S, true);
        m_chordTarget = nullptr;
        QCoreApplication::processEvents();
        // None of the three chords acted: the mode, exit codes, pending shortcut and save
        // suggestions are all as they were.
        QVERIFY(m_screen->isPreviewMode());
        QVERIFY(m_platform->exitCodes.isEmpty());
        QVERIFY(!m_screen->hasPendingShortcut());
        QVERIFY(m_platform->saveSuggestions.isEmpty());
        // Once the dialog is closed, the same Ctrl+E works again, so the block lasted only while
        // the dialog was open.
        dialog.reject();
        chord(Qt::Key_E, true);
        QVERIFY(!m_screen->isPreviewMode());
    }

    // Clicks on the tool bar, the status row or the margins leave the keyboard
    // with the editor.
    void clicksOnTheChromeLeaveTheKeyboardWithTheEditor()
    {
        enterEditMode();
        setText(QStringLiteral("text"));
        editor()->setFocus();
        QTRY_VERIFY(editor()->hasFocus());
        const QList<QWidget *> targets{m_screen->toolbar()->button(QStringLiteral("cut")),
                                       m_screen->toolbar()->button(QStringLiteral("back")),
                                       m_screen->toolbar(), m_screen->statusBar(), m_screen->sourcePane()};
        for (QWidget *target : targets) {
            // Each widget gets a left click at (1, 1) inside it; the object name labels any
            // failure.
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(1, 1));
            QVERIFY2(editor()->hasFocus(), qPrintable(target->objectName()));
        }
        // After a tool bar command the keyboard goes back where it was.
        m_screen->toolbar()->button(QStringLiteral("theme"))->click();
        QTest::qWait(20);
        QVERIFY(editor()->hasFocus());
    }

    // A rendering that takes a while shows the progress bar under the tool bar
    // until the whole document is laid out; a quick one never shows it.
    void aSlowRenderingShowsTheProgressBar()
    {
        QVERIFY(m_screen->isPreviewMode());
        ProgressStrip *strip = m_screen->progressStrip();
        QString big;
        for (int i = 0; i < 20'000; ++i)
            big += QStringLiteral("| a%1 | b |\n|---|---|\n| 1 | 2 |\n\n").arg(i);
        big += QStringLiteral("The last words.\n");
        m_screen->updateState(big, std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(strip->isVisible(), 20000);
        QCOMPARE(strip->accessibleName(), QStringLiteral("Rendering the document"));
        // QRect's bottom() is top + height - 1, so +1 puts the strip directly under the toolbar.
        QCOMPARE(strip->geometry().top(), m_screen->toolbar()->geometry().bottom() + 1);
        // The strip stays until the whole document is laid out, so the last sentence is in the
        // view once it hides.
        QTRY_VERIFY_WITH_TIMEOUT(!strip->isVisible(), 180000);
        QVERIFY(m_screen->previewPane()->view()->document()->toPlainText().contains(
            QStringLiteral("The last words.")));

        m_screen->updateState(QStringLiteral("# Short\n\nA few words.\n"), std::nullopt, false);
        QElapsedTimer clock;
        clock.start();
        // A short document renders well before kShowDelayMs, so in twice that time the strip must
        // never appear.
        while (clock.elapsed() < 2 * ProgressStrip::kShowDelayMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QVERIFY(!strip->isVisible());
        }
        QVERIFY(!strip->isRunning(ProgressTask::Render));
    }

    // In view mode a large document waits to be filled into the hidden editor;
    // its text is whole all the same, and entering edit mode fills it in.
    void aLargeTextFillsTheEditorOnlyInEditMode()
    {
        QVERIFY(m_screen->isPreviewMode());
        // 200000 lines of 13 characters each make 2.6 million characters.
        const QString big = QStringLiteral("line of text\n").repeated(200'000);
        m_screen->updateState(big, std::nullopt, false);
        QVERIFY(editor()->isLoading());
        // Many turns of the event loop later, nothing was filled in.
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        QVERIFY(editor()->isLoading());
        // The hidden editor holds under 1000 characters, even though the source pane already has
        // the whole text and its character count.
        QVERIFY(editor()->document()->characterCount() < 1000);
        QCOMPARE(m_screen->sourcePane()->text(), big);
        QCOMPARE(m_screen->sourcePane()->documentStats().characters, big.size());

        enterEditMode();
        QTRY_VERIFY_WITH_TIMEOUT(!editor()->isLoading(), 30000);
        // characterCount() counts one more than the text, for the final paragraph separator:
        // 2600001 here.
        QCOMPARE(editor()->document()->characterCount(), big.size() + 1);
        QCOMPARE(m_screen->sourcePane()->text(), big);
    }

    // Keys typed while a large text is still filled in wait for it and are never
    // lost; a save right after them writes them.
    void typingWhileALargeTextFillsInIsKept()
    {
        enterEditMode();
        const QString big = QStringLiteral("line of text\n").repeated(200'000);
        m_screen->updateState(big, std::nullopt, false);
        QVERIFY(editor()->isLoading());
        editor()->setFocus();
        // The keys go straight to the editor while it is still filling in.
        QTest::keyClicks(editor(), QStringLiteral("ab"));
        QTest::keyClick(editor(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(editor()->isLoading());
        // Asked for the text now (as a save asks), the typed keys are in it.
        QCOMPARE(m_screen->sourcePane()->text().left(16), QStringLiteral("ab\nline of text\n"));
        QCOMPARE(m_screen->sourcePane()->text().size(), big.size() + 3);
        QString live = editor()->document()->toRawText();
        live.replace(QChar::ParagraphSeparator, u'\n');
        // The editor's own document also holds the 3 typed characters on top of the big text.
        QCOMPARE(live.size(), big.size() + 3);
    }

    void themeShortcutAndButton()
    {
        chord(Qt::Key_T, true);
        QCOMPARE(m_themeToggles, 1);
        m_screen->toolbar()->button(QStringLiteral("theme"))->click();
        QCOMPARE(m_themeToggles, 2);
        // setDark() switches the tooltip to name the light theme.
        m_screen->setDark(true);
        QCOMPARE(m_screen->toolbar()->button(QStringLiteral("theme"))->toolTip(),
                 QStringLiteral("Switch to Light (Ctrl+T)"));
    }

    void selectionEnablesCutAndCopyAtTheNextRedraw()
    {
        enterEditMode();
        setText(QStringLiteral("hello world"));
        ToolbarWidget *bar = m_screen->toolbar();
        // Setting the text leaves nothing selected, so cut starts disabled.
        QTRY_VERIFY(!bar->button(QStringLiteral("cut"))->isEnabled());
        // Selects "hello", anchored at offset 0.
        placeCaret(5, 0);
        // The buttons are enabled on a later redraw, not at once, so this waits up to 1 s.
        QTRY_VERIFY_WITH_TIMEOUT(bar->button(QStringLiteral("cut"))->isEnabled(), 1000);
        QVERIFY(bar->button(QStringLiteral("copy"))->isEnabled());
        bar->button(QStringLiteral("copy"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
        // Cut removes the selected "hello" and leaves " world".
        bar->button(QStringLiteral("cut"))->click();
        QCOMPARE(m_screen->sourcePane()->text(), QStringLiteral(" world"));
    }

    void goToLine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expectedLine");
        QTest::addColumn<bool>("dialogStays");
        QTest::newRow("plain") << QStringLiteral("7") << 7 << false;
        QTest::newRow("spaces around") << QStringLiteral(" 7 ") << 7 << false;
        QTest::newRow("last line") << QStringLiteral("10") << 10 << false;
        QTest::newRow("empty last line") << QStringLiteral("11") << 11 << false;
        QTest::newRow("beyond") << QStringLiteral("12") << 1 << false;
        QTest::newRow("zero") << QStringLiteral("0") << 1 << false;
        QTest::newRow("negative") << QStringLiteral("-3") << 1 << false;
        QTest::newRow("letter") << QStringLiteral("7a") << 1 << true;
        QTest::newRow("fraction") << QStringLiteral("7.0") << 1 << true;
    }

    void goToLine()
    {
        QFETCH(QString, typed);
        QFETCH(int, expectedLine);
        QFETCH(bool, dialogStays);
        enterEditMode();
        // Ten lines and a final line feed: eleven lines.
        setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"));
        chord(Qt::Key_G, true);
        // The dialog is found by object name among the screen's children.
        QDialog *dialog = m_screen->findChild<QDialog *>(QStringLiteral("goToLineDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("goToLineDialog.field"));
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        // The jump always lands on column 1 and leaves nothing selected.
        QCOMPARE(m_screen->sourcePane()->cursorPosition(), (CursorPosition{expectedLine, 1}));
        QVERIFY(!editor()->textCursor().hasSelection());
        if (dialogStays) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(m_screen->messageBarText(), QStringLiteral("Please enter a valid line number."));
            dialog->findChild<QPushButton *>(QStringLiteral("goToLineDialog.cancel"))->click();
        } else {
            // Once closed, the dialog is gone from the screen's children; the removal may come on
            // a later turn, hence the wait.
            QTRY_VERIFY(!m_screen->findChild<QDialog *>(QStringLiteral("goToLineDialog")));
        }
        // Whichever way the dialog closes, focus goes back to the editor.
        QTRY_COMPARE(m_window->focusWidget(), editor());
    }

    void goToLineDoesNothingInViewMode()
    {
        // In view mode no dialog is even created.
        m_screen->showGoToLineDialog();
        QVERIFY(!m_screen->findChild<QDialog *>(QStringLiteral("goToLineDialog")));
    }

    void pageKeysMoveTheCaretByWholeLines()
    {
        enterEditMode();
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QStringLiteral("line %1").arg(i);
        setText(lines.join(u'\n'));
        const int viewport = editor()->viewport()->height();
        const int perPage = std::max(1, int(std::lround(viewport / 20.0)));
        placeCaret(2);
        QTest::keyClick(win(), Qt::Key_PageDown);
        QCOMPARE(m_screen->sourcePane()->cursorPosition(), (CursorPosition{1 + perPage, 3}));
        QVERIFY(editor()->verticalScrollBar()->value() > 0);
        // Shift drops the selection instead of extending it.
        QTest::keyClick(win(), Qt::Key_PageDown, Qt::ShiftModifier);
        QVERIFY(!editor()->textCursor().hasSelection());
        // Shift+PageDown moves one more page without selecting.
        QCOMPARE(m_screen->sourcePane()->cursorPosition().line, qint64(1 + 2 * perPage));
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(win(), Qt::Key_PageDown);
        // Extra presses stop at the last line, 200, with the view scrolled to its maximum.
        QCOMPARE(m_screen->sourcePane()->cursorPosition(), (CursorPosition{200, 3}));
        QCOMPARE(editor()->verticalScrollBar()->value(), editor()->verticalScrollBar()->maximum());
        for (int i = 0; i < 30; ++i)
            QTest::keyClick(win(), Qt::Key_PageUp);
        QCOMPARE(m_screen->sourcePane()->cursorPosition(), (CursorPosition{1, 3}));
        QCOMPARE(editor()->verticalScrollBar()->value(), 0);
    }

    void keypadEnterReplacesTheSelectionWithALineBreak()
    {
        enterEditMode();
        setText(QStringLiteral("abcd"));
        placeCaret(3, 1);
        QTest::keyClick(win(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(m_screen->sourcePane()->text(), QStringLiteral("a\nd"));
        QCOMPARE(m_screen->sourcePane()->cursorPosition(), (CursorPosition{2, 1}));
        QTest::keyClick(win(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(m_screen->sourcePane()->text(), QStringLiteral("a\n\nd"));
        // One undo removes only the second break and keeps the first replacement.
        editor()->undo();
        QCOMPARE(m_screen->sourcePane()->text(), QStringLiteral("a\nd"));
    }
};

// Creates the application object and runs each private slot as a test, with init() before and
// cleanup() after each one.
QTEST_MAIN(TstEditorScreen)
#include "tst_editorscreen.moc"
