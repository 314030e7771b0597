// SPDX-License-Identifier: MIT
#include "editor/codeeditor.h"
#include "editor/sourcepane.h"
#include "find/codefindpanelview.h"
#include "shell/markdowneditorscreenstate.h"
#include "shell/toolbarwidget.h"
#include "support/testplatform.h"
#include "window/appwindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillory;
using namespace Qt::StringLiterals;

// The find/replace panel inside the real screen: opening, closing, focus, and the
// panel's life across redraws and mode switches.
class TstFindScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Created after HOME is set in init and reset after the window in cleanup, so it outlives the
    // window that was built while it existed.
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<AppWindow> m_window;
    // A QPointer reads null once the screen object is destroyed, rather than dangling between
    // tests.
    QPointer<MarkdownEditorScreenState> m_screen;

    QWindow *win() const { return m_window->windowHandle(); }
    CodeEditor *editor() const { return m_screen->sourcePane()->editor(); }
    // Looked up again on every call instead of cached, so a test can compare the pointer before
    // and after events to tell whether the same panel is still in use; findChild gives null while
    // no panel exists.
    CodeFindPanelView *panel() const { return m_screen->findChild<CodeFindPanelView *>(); }
    // False both when no panel exists yet and when one exists but is hidden.
    bool panelShown() const { return panel() && panel()->isVisible(); }
    // Buttons are found by object name, so names such as "nextButton" or "replaceAllButton" must
    // match the panel's object names exactly; a mismatch gives null and the click then crashes the
    // test.
    QPushButton *button(const char *name) const
    {
        return panel()->findChild<QPushButton *>(QLatin1String(name));
    }

    // Control gets its own press before the chord and its own release after it, so the window sees
    // the sequence a real keyboard sends. Events go to the QWindow rather than to a widget, so
    // they reach whichever widget has the focus, as user input does.
    void chord(Qt::Key key, bool ctrl)
    {
        if (ctrl)
            QTest::keyPress(win(), Qt::Key_Control);
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        QTest::keyPress(win(), key, mods);
        QTest::keyRelease(win(), key, mods);
        if (ctrl)
            QTest::keyRelease(win(), Qt::Key_Control);
    }

    // Loads text through the screen's own update path, then calls finishLoading and drains the
    // event queue so the checks that follow see the settled document.
    void setText(const QString &text)
    {
        m_screen->updateState(text, std::nullopt, false);
        editor()->finishLoading();
        QCoreApplication::processEvents();
    }

    // Ctrl+E toggles the mode, so it is pressed only while in preview; pressing it in edit mode
    // would switch back to preview, as modeSwitchClosesThePanel shows.
    void enterEditMode()
    {
        if (m_screen->isPreviewMode())
            chord(Qt::Key_E, true);
        QVERIFY(!m_screen->isPreviewMode());
        // Focus moves through queued events, so it is polled rather than read once.
        QTRY_VERIFY(editor()->hasFocus());
    }

    // Opens the panel with Ctrl+F, as the user would, and waits until the panel is visible and the
    // keyboard is in its find field; the callers type into that field right after.
    void openPanel()
    {
        chord(Qt::Key_F, true);
        QTRY_VERIFY(panelShown());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel()->findField()));
    }

    // Types into the find field directly, then Return runs the search; statusText reports the
    // position afterwards.
    void search(const QString &query)
    {
        QTest::keyClicks(panel()->findField(), query);
        QTest::keyClick(panel()->findField(), Qt::Key_Return);
    }

private slots:
    void init()
    {
        // Points HOME at a temporary folder, so whatever the app reads or writes under the home
        // folder stays out of the real one.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_platform = std::make_unique<TestPlatform>();
        m_window = std::make_unique<AppWindow>();
        m_window->resize(1000, 700);
        m_screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, m_window.get());
        m_window->setPage(m_screen);
        m_screen->start();
        m_window->show();
        // Key events are sent to the window handle, so the window must be on screen before any
        // test presses a key.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
    }

    void cleanup()
    {
        // Tears down in the reverse order of init: the window goes first, then the platform.
        m_window.reset();
        m_platform.reset();
    }

    // init leaves the screen in preview mode, so even a direct showFindDialog call must not bring
    // up the panel there.
    void doesNothingInViewMode()
    {
        m_screen->showFindDialog();
        QCoreApplication::processEvents();
        QVERIFY(!panelShown());
    }

    void opensWithFocusInTheFindField()
    {
        setText(u"alpha beta\nALPHA"_s);
        enterEditMode();
        openPanel();
        // With an empty query the status already reads as no matches.
        QCOMPARE(panel()->statusText(), u"No matches found"_s);
        search(u"alpha"_s);
        // The search ignores case: "alpha" matches at the start of the first line and "ALPHA" on
        // the second, and the first of them is selected.
        QCOMPARE(panel()->statusText(), u"Match 1 of 2"_s);
        QCOMPARE(editor()->textCursor().selectedText(), u"alpha"_s);
        // After Return the focus stays in the find field, so repeated Returns step through matches
        // without clicking.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(panel()->findField()));
    }

    // A second Ctrl+F leaves the focus in the editor, but the toolbar's find button moves it back
    // into the existing panel. The pointer checks show that neither creates a second panel.
    void ctrlFWhileOpenDoesNothingButTheToolbarButtonRefocuses()
    {
        enterEditMode();
        openPanel();
        CodeFindPanelView *first = panel();
        editor()->setFocus();
        QTRY_VERIFY(editor()->hasFocus());
        chord(Qt::Key_F, true);
        // The test checks that nothing happens, which QTRY cannot wait for, so it waits a fixed 50
        // ms instead.
        QTest::qWait(50);
        QVERIFY(editor()->hasFocus());
        QCOMPARE(panel(), first);

        m_screen->toolbar()->button(u"find"_s)->click();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first->findField()));
        QCOMPARE(panel(), first);
    }

    // The keypad's Enter in a field of the panel searches; it never reaches the
    // document.
    void keypadEnterInTheFieldsLeavesTheDocument()
    {
        setText(u"alpha beta alpha"_s);
        enterEditMode();
        openPanel();
        QTest::keyClicks(panel()->findField(), u"alpha"_s);
        // The first keypad Enter runs the search and the second moves to the next match; neither
        // may insert a line break into the document.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(m_window->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
            QCoreApplication::processEvents();
        }
        QCOMPARE(m_screen->sourcePane()->text(), u"alpha beta alpha"_s);
        // In the replace field it replaces the match, and only that.
        panel()->replaceField()->setFocus();
        QTest::keyClicks(panel()->replaceField(), u"X"_s);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
        QCoreApplication::processEvents();
        const QString text = m_screen->sourcePane()->text();
        // Only one of the two "alpha" is replaced, and no line break gets in. The checks count
        // occurrences, so they pass whichever match was current.
        QVERIFY2(!text.contains(u'\n') && text.count(u"alpha"_s) == 1 && text.count(u'X') == 1,
                 qPrintable(text));
    }

    void stateSurvivesRedrawsAndAnotherDocument()
    {
        setText(u"one two one"_s);
        enterEditMode();
        openPanel();
        search(u"one"_s);
        QCOMPARE(panel()->statusText(), u"Match 1 of 2"_s);
        CodeFindPanelView *first = panel();

        // Another document comes in while the panel is open: the panel stays as it was.
        setText(u"three"_s);
        // The same panel object, with its query and status unchanged, even though the document
        // text was replaced.
        QCOMPARE(panel(), first);
        QCOMPARE(first->findField()->text(), u"one"_s);
        QCOMPARE(first->statusText(), u"Match 1 of 2"_s);
        // Its stale matches are found again before use, in the new text: none.
        button("nextButton")->click();
        // "three" has no "one", so the refreshed search finds nothing, and clicking next leaves
        // the text untouched.
        QCOMPARE(first->statusText(), u"No matches found"_s);
        QCOMPARE(m_screen->sourcePane()->text(), u"three"_s);
    }

    void closeGivesTheEditorTheFocusAndReopeningStartsFresh()
    {
        setText(u"cat"_s);
        enterEditMode();
        openPanel();
        search(u"cat"_s);
        panel()->replaceField()->setText(u"dog"_s);
        button("closeButton")->click();
        // Closing keeps the document as it is and hands the focus to the editor; both the hide and
        // the focus change are polled.
        QTRY_VERIFY(!panelShown());
        QTRY_VERIFY(editor()->hasFocus());

        openPanel();
        // The query and the replacement typed before closing are not carried into the reopened
        // panel.
        QVERIFY(panel()->findField()->text().isEmpty());
        QVERIFY(panel()->replaceField()->text().isEmpty());
        QCOMPARE(panel()->statusText(), u"No matches found"_s);
        QCOMPARE(m_screen->sourcePane()->text(), u"cat"_s);
    }

    // Escape in the panel closes it and the keyboard goes back to the editor,
    // wherever in the panel it was.
    void escapeClosesAndGivesTheEditorTheKeyboard_data()
    {
        // Each row names a widget inside the panel by its object name; the test resolves it with
        // findChild.
        QTest::addColumn<QString>("focused");
        QTest::newRow("find field") << u"findField"_s;
        QTest::newRow("replace field") << u"replaceField"_s;
        QTest::newRow("a button") << u"findButton"_s;
    }

    void escapeClosesAndGivesTheEditorTheKeyboard()
    {
        QFETCH(QString, focused);
        setText(u"cat and cat"_s);
        enterEditMode();
        openPanel();
        search(u"cat"_s);
        auto *target = panel()->findChild<QWidget *>(focused);
        // Fails here, rather than later with a null pointer, if the panel has no widget with that
        // object name.
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(win(), Qt::Key_Escape);
        QTRY_VERIFY(!panelShown());
        QTRY_VERIFY(editor()->hasFocus());
        // The keys are the editor's again, the first match still selected; the
        // Escape typed nothing.
        QTest::keyClick(win(), Qt::Key_X);
        // "cat and cat" with the first "cat" still selected: typing x replaces the selection and
        // gives "x and cat". Any character typed by Escape would show up in this text.
        QCOMPARE(m_screen->sourcePane()->text(), u"x and cat"_s);
    }

    void modeSwitchClosesThePanel()
    {
        enterEditMode();
        openPanel();
        chord(Qt::Key_E, true);
        QVERIFY(m_screen->isPreviewMode());
        QTRY_VERIFY(!panelShown());
        chord(Qt::Key_E, true);
        QVERIFY(!m_screen->isPreviewMode());
        // Returning to edit mode must not bring the panel back; the test checks an absence, so it
        // uses a fixed wait.
        QTest::qWait(50);
        QVERIFY(!panelShown());
        QTRY_VERIFY(editor()->hasFocus());
    }

    void replaceAllReachesTheChangeTracking()
    {
        setText(u"a a a"_s);
        enterEditMode();
        openPanel();
        search(u"a"_s);
        panel()->replaceField()->setText(u"word"_s);
        button("replaceAllButton")->click();
        QCOMPARE(m_screen->sourcePane()->text(), u"word word word"_s);
        // DocumentStats holds words, then characters: "word word word" has 3 words and 14
        // characters. The stats follow the text later, so they are polled.
        QTRY_COMPARE(m_screen->sourcePane()->documentStats(), (DocumentStats{3, 14}));
        // A single undo takes back the whole Replace All, which shows that it is one undo step.
        editor()->undo();
        QCOMPARE(m_screen->sourcePane()->text(), u"a a a"_s);
        // "a a a" has 3 words and 5 characters.
        QTRY_COMPARE(m_screen->sourcePane()->documentStats(), (DocumentStats{3, 5}));
    }

    // Replace All hands its new text to the change tracking instead of having it
    // read back: the tracked text, the counts and the edits after it must all be
    // exactly what the editor holds.
    void replaceAllKeepsTheTrackedTextInStep_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("longer") << u"two words"_s;
        QTest::newRow("shorter") << u"x"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("with a line break") << u"a\nb"_s;
    }
    void replaceAllKeepsTheTrackedTextInStep()
    {
        QFETCH(QString, replacement);
        // Each of the 50 copies holds five case variants of "alpha", two of them side by side in
        // "alphaalpha", so 250 matches in all, which also tests matches that touch each other.
        const QString text = QString(u"Alpha alpha beta\n\n  alphaalpha\ngamma ALPHA\n"_s).repeated(50);
        // Counts runs of non-whitespace, the same way the expected word counts are derived here;
        // with the empty replacement, "alphaalpha" leaves no word behind.
        const auto words = [](const QString &t) {
            return qint64(t.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts).size());
        };
        setText(text);
        enterEditMode();
        openPanel();
        search(u"alpha"_s);
        panel()->replaceField()->setText(replacement);
        button("replaceAllButton")->click();
        const QString replaced = editor()->toPlainText();
        // Works on a copy because QString::replace changes its string in place; the
        // case-insensitive replace gives the result Replace All must produce.
        QCOMPARE(replaced, QString(text).replace(u"alpha"_s, replacement, Qt::CaseInsensitive));
        QCOMPARE(m_screen->sourcePane()->text(), replaced);
        QTRY_COMPARE(m_screen->sourcePane()->documentStats(),
                     (DocumentStats{words(replaced), replaced.size()}));

        // Typing afterwards is tracked from the new text on.
        QTextCursor caret = editor()->textCursor();
        // Puts the caret at a fixed position, 7, and types there, so the later stats show whether
        // the edits after Replace All are counted from the replaced text.
        caret.setPosition(7);
        editor()->setTextCursor(caret);
        editor()->setFocus();
        QTest::keyClicks(editor(), u"Z "_s);
        QCOMPARE(m_screen->sourcePane()->text(), editor()->toPlainText());
        QTRY_COMPARE(m_screen->sourcePane()->documentStats(),
                     (DocumentStats{words(editor()->toPlainText()), editor()->toPlainText().size()}));

        // Two undos restore the original text: one takes back the typed "Z ", the other the whole
        // Replace All.
        editor()->undo();
        editor()->undo();
        QCOMPARE(editor()->toPlainText(), text);
        QCOMPARE(m_screen->sourcePane()->text(), text);
        QTRY_COMPARE(m_screen->sourcePane()->documentStats(), (DocumentStats{words(text), text.size()}));
    }

    // A long line is held in the editor in pieces. Replace and Replace All reach the
    // matches across their edges, and the text the screen keeps (what a save
    // writes) follows each.
    void replaceOnALongLineReachesTheChangeTracking()
    {
        // The middle line is "window " 6700 times, about 47,000 characters. The query " W" matches
        // the 6699 gaps inside that line plus the one in "last window", which makes 6700.
        const QString text = u"# Title\n"_s + u"window "_s.repeated(6700) + u"\nlast window"_s;
        setText(text);
        enterEditMode();
        // A long line is held in pieces, so there must be at least one soft break; otherwise the
        // test would not cross piece edges.
        const qsizetype pieces = editor()->softBreaks().count();
        QVERIFY(pieces > 0);
        openPanel();
        search(u" W"_s);
        QCOMPARE(panel()->statusText(), u"Match 1 of 6700"_s);
        panel()->replaceField()->setText(u" Wide"_s);
        button("replaceButton")->click();
        QString expected = text;
        // Replace changes only the first " w", which lies in the long line just after its first
        // "window".
        expected.replace(text.indexOf(u" w"_s), 2, u" Wide"_s);
        QCOMPARE(m_screen->sourcePane()->text(), expected);
        button("replaceAllButton")->click();
        // The first replacement " Wide" starts with " W" itself, so the case-insensitive Replace
        // All rewrites it once more; the expected string is built by the same rule, so both sides
        // match.
        expected.replace(u" w"_s, u" Wide"_s, Qt::CaseInsensitive);
        QCOMPARE(m_screen->sourcePane()->text(), expected);
        // QTextDocument::characterCount includes the final paragraph separator, hence the minus
        // one to get exactly the text.
        QCOMPARE(editor()->textBetween(0, editor()->document()->characterCount() - 1), expected);
        QCOMPARE(editor()->softBreaks().count(), pieces);
        // Only the character count is checked here; the word count is not.
        QTRY_COMPARE(m_screen->sourcePane()->documentStats().characters, expected.size());

        editor()->undo();
        editor()->undo();
        QCOMPARE(m_screen->sourcePane()->text(), text);
        // The number of pieces stays the same through the replacements and the undos.
        QCOMPARE(editor()->softBreaks().count(), pieces);
    }

    // The overwrite mode replaces the character after a typed one. A Replace All
    // whose net change is one inserted character is no typing: nothing after it goes.
    void overwriteModeLeavesReplaceAllAlone()
    {
        // In "xay", replacing "a" with "ab" gives "xaby". Had the one extra character been treated
        // as overwrite typing, the following 'y' would be lost, giving "xab".
        setText(u"xay"_s);
        enterEditMode();
        // Switches the pane to overwrite mode before the replacement.
        m_screen->sourcePane()->setInsertMode(false);
        openPanel();
        search(u"a"_s);
        panel()->replaceField()->setText(u"ab"_s);
        button("replaceAllButton")->click();
        QCOMPARE(editor()->toPlainText(), u"xaby"_s);
        QCOMPARE(m_screen->sourcePane()->text(), u"xaby"_s);
    }

    // The same for Replace of the current match.
    void overwriteModeLeavesReplaceAlone()
    {
        setText(u"xay"_s);
        enterEditMode();
        m_screen->sourcePane()->setInsertMode(false);
        openPanel();
        search(u"a"_s);
        panel()->replaceField()->setText(u"ab"_s);
        button("replaceButton")->click();
        QCOMPARE(editor()->toPlainText(), u"xaby"_s);
        QCOMPARE(m_screen->sourcePane()->text(), u"xaby"_s);
        // "xaby" is one word of four characters.
        QTRY_COMPARE(m_screen->sourcePane()->documentStats(), (DocumentStats{1, 4}));
        editor()->undo();
        QCOMPARE(m_screen->sourcePane()->text(), u"xay"_s);
    }
};

QTEST_MAIN(TstFindScreen)
#include "tst_findscreen.moc"
