// The screen's keyboard: the global shortcut table with its deferred commands,
// focus restoration and the switch between view and edit mode.
#include "editor/markdowneditorscreenstate.h"

#include "editor/codeeditor.h"
#include "editor/keyboardhook.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace quillory {

// This returns true only when it consumes the key. Auto-repeats are ignored, so a held key fires
// its shortcut once. On a key-up, a deferred shortcut runs once the keyboard hook no longer
// reports its trigger key as held.
bool MarkdownEditorScreenState::handleKeyEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return false;
    if (event->type() == QEvent::KeyRelease) {
        if (m_pendingShortcutKey && !m_keyboardHook->isHeld(*m_pendingShortcutKey))
            runPendingShortcutAction();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;

    // Modifiers come from the keys held down, not from the event's flags.
    const bool ctrl = m_keyboardHook->isHeld(Qt::Key_Control);
    const bool shift = m_keyboardHook->isHeld(Qt::Key_Shift);
    const int key = event->key();
    // Guards the restoreFocus calls after newFile and the theme toggle. The focus is restored only
    // if the screen still exists when those calls return.
    QPointer<MarkdownEditorScreenState> self(this);

    // Caps Lock and Insert only flip the screen's state and return false, so the key still reaches
    // the rest of the handling.
    if (key == Qt::Key_CapsLock) {
        setCapsLock(!m_capsLock);
        return false;
    }
    if (key == Qt::Key_Insert) {
        setInsertMode(!m_insertMode);
        return false;
    }
    // A save, save-as, open or print waits until its trigger key is released. The action then runs
    // on a later turn of the event loop.
    if (key == Qt::Key_S && ctrl) {
        if (shift)
            runShortcutAfterTriggerKeyReleased(key, [this] { saveAsFileAsync(); });
        else
            runShortcutAfterTriggerKeyReleased(key, [this] { saveFileAsync(); });
        return true;
    }
    if (key == Qt::Key_N && ctrl) {
        newFile();
        if (self)
            restoreFocus();
        return true;
    }
    if (key == Qt::Key_O && ctrl) {
        runShortcutAfterTriggerKeyReleased(key, [this] { openFile(); });
        return true;
    }
    if (key == Qt::Key_F12) {
        runShortcutAfterTriggerKeyReleased(key, [this] { printDocument(); });
        return true;
    }
    if (key == Qt::Key_Q && ctrl) {
        quitApp();
        return true;
    }
    if (key == Qt::Key_E && ctrl) {
        toggleMode();
        return true;
    }
    if (key == Qt::Key_BracketLeft && ctrl) {
        navigateHistory(-1);
        return true;
    }
    if (key == Qt::Key_BracketRight && ctrl) {
        navigateHistory(+1);
        return true;
    }
    // Ctrl+C is handled here only in preview mode, and the result is whatever copyPreviewSelection
    // returns. In edit mode it falls through to false, so the key passes on.
    if (key == Qt::Key_C && ctrl && m_isPreviewMode)
        return copyPreviewSelection();
    if (key == Qt::Key_T && ctrl) {
        if (m_config.onToggleTheme)
            m_config.onToggleTheme();
        if (self)
            restoreFocus();
        return true;
    }
    if (key == Qt::Key_Slash && ctrl) {
        openMarkdownCheatsheet();
        restoreFocus();
        return true;
    }
    if (key == Qt::Key_F1) {
        showAboutDialog();
        restoreFocus();
        return true;
    }
    // Ctrl+F is consumed even while the find panel is already open, but then it does nothing.
    if (key == Qt::Key_F && ctrl) {
        if (!m_isFindPanelOpen) {
            if (m_isPreviewMode)
                showPreviewFind();
            else
                showFindDialog();
        }
        return true;
    }
    // Go to line works only in edit mode. In preview mode, Ctrl+G passes on.
    if (key == Qt::Key_G && ctrl && !m_isPreviewMode) {
        showGoToLineDialog();
        return true;
    }
    return false;
}

void MarkdownEditorScreenState::runShortcutAfterTriggerKeyReleased(int key, std::function<void()> action)
{
    // The shortcut already waiting wins; a second one is dropped, not queued.
    if (m_pendingShortcutAction)
        return;
    m_pendingShortcutKey = key;
    m_pendingShortcutAction = std::move(action);
}

void MarkdownEditorScreenState::runPendingShortcutAction()
{
    if (!m_pendingShortcutAction)
        return;
    // The pending state is cleared before the queued run. A new shortcut can therefore be recorded
    // while the old one waits, and a second key-up cannot run it twice.
    std::function<void()> action = std::exchange(m_pendingShortcutAction, nullptr);
    m_pendingShortcutKey.reset();
    // After the key-up has been handled in full; never into a torn-down screen.
    QTimer::singleShot(0, this, [action] { action(); });
}

void MarkdownEditorScreenState::restoreFocus()
{
    // The focus goes, in order of priority, to the open find panel's field, then to the screen
    // itself in preview, otherwise to the editor.
    afterNextFrame([this] {
        if (m_isFindPanelOpen && m_findFocusNode)
            m_findFocusNode->setFocus(Qt::OtherFocusReason);
        else if (m_isPreviewMode)
            setFocus(Qt::OtherFocusReason);
        else
            m_editor->setFocus(Qt::OtherFocusReason);
    });
}

// The preview selection and preview find are cleared, and the find panel is closed, before the
// mode flips. Neither carries over into the other mode.
void MarkdownEditorScreenState::toggleMode()
{
    clearPreviewSelection();
    clearPreviewFind();
    m_isFindPanelOpen = false;
    m_isPreviewMode = !m_isPreviewMode;
    if (m_isPreviewMode) {
        // The preview shows the latest text at once, not after the pause.
        m_controllerChangeDebounce->stop();
        // Any preview copy still in progress is dropped, because the text is set right away from a
        // deep copy of the editor's text.
        abandonPreviewCopy();
        const QString text = editorText();
        setMarkdownText(QString(text.constData(), text.size()));
    }
    refreshChrome();
    emit previewModeChanged(m_isPreviewMode);
    // This coroutine is started but not awaited. The file monitor, the caret readout and the focus
    // follow only after the file stamp has been refreshed.
    finishModeSwitch();
}

QCoro::Task<> MarkdownEditorScreenState::finishModeSwitch()
{
    QPointer<MarkdownEditorScreenState> self(this);
    co_await refreshKnownFileStamp();
    // The screen can be gone by the time the await resumes, so nothing after it runs in that case.
    if (!self)
        co_return;
    startFileMonitor();
    updateCursorPosition();
    // No find-panel case is needed here, since toggleMode has just closed the panel.
    afterNextFrame([this] {
        if (m_isPreviewMode)
            setFocus(Qt::OtherFocusReason);
        else
            m_editor->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace quillory
