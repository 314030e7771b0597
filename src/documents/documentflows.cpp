// The screen's document commands: open, save, save as, new, the quit roads with
// the leave guard, the history moves, and the error and About dialogs.
#include "editor/markdowneditorscreenstate.h"

#include "app/appwindow.h"
#include "documents/leaveguard.h"
#include "platform/platform.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSessionManager>

#include <algorithm>

namespace quillory {

namespace {

const QString kSaving = QStringLiteral("Saving...");
const QString kSaved = QStringLiteral("Saved");
const QString kSaveFailed = QStringLiteral("Save failed");

// The "OK" of the New File confirmation: install the empty document, then close
// the confirmation and hand the keyboard to the editor.
QCoro::Task<> installNewDocument(QPointer<MarkdownEditorScreenState> screen, QPointer<QDialog> dialog)
{
    // The confirmation's OK may run after the screen is destroyed; the QPointer is then null and
    // nothing is installed.
    if (!screen)
        co_return;
    // Installs empty text with no file, marked new, under HistoryMode::Reset, so the back/forward
    // list restarts with this single untitled entry.
    co_await screen->updateState(QString(), std::nullopt, true, HistoryMode::Reset);
    // Checked again after the await, because the screen may have been destroyed or hidden
    // meanwhile; in that case the dialog is left open.
    if (!screen || !screen->isVisible())
        co_return;
    if (dialog)
        dialog->accept();
    // The focus move goes through a zero-delay timer with the screen as context, so it runs after
    // the accept is handled and is dropped if the screen is destroyed first.
    QTimer::singleShot(0, screen, [screen] {
        if (QPlainTextEdit *editor = screen->editorWidget())
            editor->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace

// Makes this screen the parent of the file service's dialogs and routes both the window's close
// request and the session manager's commit-data request through the leave guard.
void MarkdownEditorScreenState::startDocuments()
{
    m_fileService.setDialogParent(this);
    connect(m_window, &AppWindow::closeRequested, this, [this] { onWindowClose(); });
#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        // Nothing is asked when leaving is already agreed or there is nothing unsaved, so the
        // session proceeds.
        if (m_isClosing || !hasUnsavedWork())
            return;
        if (!manager.allowsInteraction()) {
            // Nobody can be asked: keep the work rather than lose it.
            manager.cancel();
            return;
        }
        // The session manager wants its answer before this handler returns.
        const bool mayExit = QCoro::waitFor(onExitRequested());
        manager.release();
        // onExitRequested asks with proceedOnSave false, so choosing Save also answers false and
        // cancels the shutdown. Only Discard, or nothing to ask, lets the session end.
        if (!mayExit)
            manager.cancel();
    });
#endif
}

QWidget *MarkdownEditorScreenState::editorFocusNode() const
{
    return editorWidget();
}

void MarkdownEditorScreenState::modeFocus()
{
    // The target is picked when the deferred call runs, not now, so it follows the mode current at
    // that moment: the screen's focus node in preview, the editor otherwise.
    afterNextFrame([this] {
        QWidget *target = m_isPreviewMode ? screenFocusNode() : editorFocusNode();
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

bool MarkdownEditorScreenState::isSaving() const
{
    return m_isSaving;
}

QString MarkdownEditorScreenState::saveMessage() const
{
    // An empty string stands for no message, which is the state after the timer clears it.
    return m_saveMessage.value_or(QString());
}

bool MarkdownEditorScreenState::canGoBack() const
{
    return m_history.canGoBack();
}

bool MarkdownEditorScreenState::canGoForward() const
{
    return m_history.canGoForward();
}

void MarkdownEditorScreenState::setSaving(bool saving)
{
    // Emits only on a real change, so the repeated setSaving(false) on each exit path sends no
    // extra signal.
    if (m_isSaving == saving)
        return;
    m_isSaving = saving;
    emit isSavingChanged(saving);
}

void MarkdownEditorScreenState::setSaveMessage(std::optional<QString> message)
{
    // Compared before the move so the signal fires only for a different message, while the timer
    // below restarts even when the message is unchanged.
    const bool changed = m_saveMessage != message;
    m_saveMessage = std::move(message);
    // The timer is created on first use and parented to this object, so it lives as long as the
    // screen.
    if (!m_saveMessageTimer) {
        m_saveMessageTimer = new QTimer(this);
        m_saveMessageTimer->setSingleShot(true);
        // Example: "Saved" set at 0 s calls back with nullopt at 2 s, which leaves the timer
        // stopped and emits an empty message.
        m_saveMessageTimer->setInterval(2000);
        connect(m_saveMessageTimer, &QTimer::timeout, this, [this] { setSaveMessage(std::nullopt); });
    }
    // Stopping before the conditional start gives each new message a full 2 seconds and leaves the
    // timer stopped after a clear.
    m_saveMessageTimer->stop();
    if (m_saveMessage)
        m_saveMessageTimer->start();
    if (changed)
        emit saveMessageChanged(saveMessage());
}

QCoro::Task<> MarkdownEditorScreenState::showError(QString message, QWidget *returnFocus)
{
    // Wrapped in a task so the coroutine flows can call it; it completes as soon as the dialog
    // service's call returns.
    m_dialogService.showError(this, message, returnFocus);
    co_return;
}

void MarkdownEditorScreenState::showAboutDialog()
{
    m_dialogService.showAbout(this, screenFocusNode());
    // After About, focus is set again by mode once the next frame has run.
    modeFocus();
}

// ---- Saving

QCoro::Task<> MarkdownEditorScreenState::saveFileAsync()
{
    // Each await below may outlive this object, so every resume checks self before touching
    // members.
    QPointer<MarkdownEditorScreenState> self(this);
    setSaving(true);
    setSaveMessage(kSaving);
    // The text is taken before the await, so the file and the installed state get the same text
    // even if typing continues during the write.
    const QString text = editorText();
    // Raising m_ownWrites makes checkForExternalFileChange skip its checks during this write. Each
    // exit that still has the object lowers it again.
    ++m_ownWrites;
    const auto result = co_await m_fileService.saveFile(text);
    if (!self)
        co_return;
    // The left side carries an error message: the indicator shows "Save failed" for 2 seconds and
    // an error dialog returns focus to the screen.
    if (result.isLeft()) {
        --m_ownWrites;
        setSaving(false);
        setSaveMessage(kSaveFailed);
        showError(result.leftValue(), screenFocusNode());
        co_return;
    }
    // An empty right side hands over to Save As. The count is lowered first because
    // saveAsFileAsync raises its own.
    if (!result.rightValue()) {
        --m_ownWrites;
        setSaving(false);
        saveAsFileAsync();
        co_return;
    }
    // The stamp is retaken before the count drops, so the next monitor check compares against the
    // file as just written.
    co_await refreshKnownFileStamp();
    if (!self)
        co_return;
    // Installs the written text under the path the service returned, not under the path held
    // before the save.
    co_await updateState(text, result.rightValue(), false);
    if (!self)
        co_return;
    --m_ownWrites;
    setSaving(false);
    setSaveMessage(kSaved);
    modeFocus();
}

void MarkdownEditorScreenState::saveFile()
{
    saveFileAsync();
}

QCoro::Task<bool> MarkdownEditorScreenState::saveAsFileAsync()
{
    QPointer<MarkdownEditorScreenState> self(this);
    setSaving(true);
    setSaveMessage(kSaving);
    const QString text = editorText();
    ++m_ownWrites;
    const auto result = co_await m_fileService.saveAsFile(text);
    if (!self)
        co_return false;
    if (result.isLeft()) {
        --m_ownWrites;
        setSaving(false);
        setSaveMessage(kSaveFailed);
        showError(result.leftValue(), screenFocusNode());
        co_return false;
    }
    // An empty right side ends with no message and answers false: nothing was written.
    if (!result.rightValue()) {
        --m_ownWrites;
        setSaving(false);
        setSaveMessage(std::nullopt);
        modeFocus();
        co_return false;
    }
    co_await refreshKnownFileStamp();
    if (!self)
        co_return true;
    co_await updateState(text, result.rightValue(), false);
    if (!self)
        co_return true;
    --m_ownWrites;
    setSaving(false);
    setSaveMessage(kSaved);
    modeFocus();
    // True only after a completed write. checkUnsavedChanges hands this flow to its dialog as the
    // save action.
    co_return true;
}

void MarkdownEditorScreenState::saveAsFile()
{
    saveAsFileAsync();
}

// ---- Open and new

QCoro::Task<> MarkdownEditorScreenState::openFile()
{
    QPointer<MarkdownEditorScreenState> self(this);
    // The leave guard runs before any file dialog; Cancel, or destruction during the question,
    // ends the open.
    const bool mayLeave = co_await confirmLeave(QStringLiteral("opening a file"));
    if (!self || !mayLeave)
        co_return;
    const auto result = co_await m_fileService.openFile();
    if (!self)
        co_return;
    if (result.isLeft()) {
        showError(result.leftValue(), screenFocusNode());
        co_return;
    }
    // Without a file in the result nothing is installed; only focus is restored.
    if (result.rightValue().file) {
        // Reset: the opened document becomes the only entry of a fresh back/forward list.
        co_await updateState(result.rightValue().text, result.rightValue().file, false, HistoryMode::Reset);
        if (!self)
            co_return;
    }
    modeFocus();
}

QCoro::Task<> MarkdownEditorScreenState::newFile()
{
    QPointer<MarkdownEditorScreenState> self(this);
    const bool mayLeave = co_await confirmLeave(QStringLiteral("creating a new file"));
    // The confirmation is shown only while the screen is visible.
    if (!self || !mayLeave || !isVisible())
        co_return;
    // The callback holds only the weak pointer, and installNewDocument checks it when OK is
    // pressed.
    m_dialogService.showConfirmation(this, screenFocusNode(), [self](QPointer<QDialog> dialog) {
        return installNewDocument(self, dialog);
    });
}

// ---- Leaving

QCoro::Task<> MarkdownEditorScreenState::quitApp()
{
    QPointer<MarkdownEditorScreenState> self(this);
    // While the question is open, m_isClosing stays false, so close requests and onExitRequested
    // still ask. It turns true only once leaving is agreed.
    m_isClosing = false;
    // The window size is stored even if the user then cancels the quit.
    persistWindowSizeIfChanged();
    // With proceedOnSave false, a Save choice writes the files and then answers false, so the
    // window stays open after saving.
    const bool mayLeave = co_await confirmLeave(QStringLiteral("quitting"), false);
    if (!self || !mayLeave)
        co_return;
    m_isClosing = true;
    // Set before exit so a close request arriving during shutdown returns at once without asking
    // again.
    Platform::instance().exit(0);
}

QCoro::Task<> MarkdownEditorScreenState::onWindowClose()
{
    // A close that follows an agreed quit passes without a second question.
    if (m_isClosing)
        co_return;
    QPointer<MarkdownEditorScreenState> self(this);
    persistWindowSizeIfChanged();
    const bool mayLeave = co_await confirmLeave(QStringLiteral("quitting"), false);
    if (!self || !mayLeave)
        co_return;
    m_isClosing = true;
    Platform::instance().exit(0);
}

QCoro::Task<bool> MarkdownEditorScreenState::onExitRequested()
{
    // Leaving was already agreed, so the session may end without asking.
    if (m_isClosing)
        co_return true;
    co_return co_await confirmLeave(QStringLiteral("quitting"), false);
}

bool MarkdownEditorScreenState::hasUnsavedWork()
{
    // The capture comes first, so the current entry holds the live text before the dirty entries
    // are counted.
    captureCurrentHistoryState();
    // Example: the editor matches its baseline, but an earlier entry left through a link is still
    // edited; that entry alone makes this true.
    return editorText() != m_savedBaseline || !m_history.dirtyEntries().isEmpty();
}

QCoro::Task<bool> MarkdownEditorScreenState::confirmLeave(QString phrase, bool proceedOnSave)
{
    QPointer<MarkdownEditorScreenState> self(this);
    captureCurrentHistoryState();
    // None lets the caller leave at once, SingleDocument goes through checkUnsavedChanges, and
    // MultiDocument falls through to the dialog below.
    switch (LeaveGuard::question(m_history)) {
    case LeaveGuard::Question::None:
        co_return true;
    case LeaveGuard::Question::SingleDocument:
        co_return co_await checkUnsavedChanges(phrase, proceedOnSave);
    case LeaveGuard::Question::MultiDocument:
        break;
    }

    // The dialog is told how many entries are dirty, for example 3 when three entries differ from
    // their baselines.
    const int count = int(m_history.dirtyEntries().size());
    const UnsavedChangesAction action =
        co_await m_dialogService.showUnsavedChangesMultiDialog(this, phrase, count, screenFocusNode());
    if (!self)
        co_return false;
    if (action == UnsavedChangesAction::Cancel)
        co_return false;
    if (action == UnsavedChangesAction::Discard)
        co_return true;

    // The writes made by saveAll count as the application's own, so the monitor does not report
    // the current file's change.
    ++m_ownWrites;
    // Any error from saveAll stops the leave. The error dialog appears only while the screen is
    // visible.
    if (const auto error = LeaveGuard::saveAll(m_history)) {
        --m_ownWrites;
        if (isVisible())
            showError(*error, screenFocusNode());
        co_return false;
    }
    // Only a document with a file takes the live text as its new baseline.
    if (m_fileService.currentFile)
        m_savedBaseline = editorText();
    co_await refreshKnownFileStamp();
    if (!self)
        co_return false;
    --m_ownWrites;
    // After a successful save: true lets the caller go on; false keeps the user here, as quitting
    // does.
    co_return proceedOnSave;
}

QCoro::Task<bool> MarkdownEditorScreenState::checkUnsavedChanges(QString phrase, bool proceedOnSave)
{
    // No dialog is shown when the live text still equals the saved baseline.
    if (editorText() == m_savedBaseline)
        co_return true;
    QPointer<MarkdownEditorScreenState> self(this);
    // The question may save; its write is the application's own.
    ++m_ownWrites;
    // The dialog gets saveAsFileAsync as its save action and updateState to install the result;
    // m_ownWrites covers any write it makes.
    const UnsavedChangesAction action = co_await m_dialogService.showUnsavedChangesDialog(
        this, phrase, editorText(), m_fileService, screenFocusNode(), [this] { return saveAsFileAsync(); },
        [this](QString text, std::optional<QString> file, bool isNew) {
            return updateState(std::move(text), std::move(file), isNew);
        });
    if (!self)
        co_return false;
    --m_ownWrites;
    switch (action) {
    case UnsavedChangesAction::Save:
        // Save answers proceedOnSave, and Discard always lets the caller go on.
        co_return proceedOnSave;
    case UnsavedChangesAction::Discard:
        co_return true;
    case UnsavedChangesAction::Cancel:
        break;
    }
    co_return false;
}

// ---- History

void MarkdownEditorScreenState::captureCurrentHistoryState()
{
    // Outside preview mode, or without a preview scroll bar, no offset is passed, so the entry
    // keeps the offset it had.
    std::optional<double> offset;
    if (m_isPreviewMode) {
        if (QScrollBar *bar = previewScrollBar())
            offset = bar->value();
    }
    m_history.capture(editorText(), m_savedBaseline, offset);
}

void MarkdownEditorScreenState::applyHistoryUpdate(HistoryMode mode, const std::optional<QString> &file,
                                                   const QString &text, const QString &savedBaseline)
{
    m_history.apply(mode, file, text, savedBaseline);
    refreshChrome();
}

QCoro::Task<> MarkdownEditorScreenState::navigateHistory(int direction)
{
    // A zero or blocked direction returns before the capture, so the history is left untouched.
    if ((direction < 0 && !m_history.canGoBack()) || (direction > 0 && !m_history.canGoForward()) ||
        direction == 0)
        co_return;
    QPointer<MarkdownEditorScreenState> self(this);
    // The entry being left keeps its edits and offset; an edited document left with Back is still
    // unsaved after Forward.
    captureCurrentHistoryState();
    const std::optional<HistoryEntry> entry = m_history.move(direction);
    if (!entry)
        co_return;
    refreshChrome();
    // HistoryMode::None, because the history has already moved. The entry's own baseline is
    // passed, so a dirty entry stays dirty.
    co_await updateState(entry->text, entry->file, false, HistoryMode::None, entry->savedBaseline);
    if (!self)
        co_return;
    // The offset is copied by value, so the deferred call does not depend on the entry.
    const double offset = entry->previewScrollOffset;
    // The offset is restored only in preview mode; focus then goes by mode, as in modeFocus.
    afterNextFrame([this, offset] {
        if (m_isPreviewMode)
            restorePreviewScrollOffset(offset);
        QWidget *target = m_isPreviewMode ? screenFocusNode() : editorFocusNode();
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

void MarkdownEditorScreenState::restorePreviewScrollOffset(double offset)
{
    QScrollBar *bar = previewScrollBar();
    if (!bar)
        return;
    // Truncated to int: 120.7 becomes 120.
    const int wanted = int(offset);
    bar->setValue(std::clamp(wanted, bar->minimum(), bar->maximum()));
    // Example: wanted 900 with maximum 600 sets 600 now and keeps following the range.
    if (wanted <= bar->maximum())
        return;
    // The preview may still be laying the document out: follow its growth for a
    // moment, then the offset stays clamped to the end.
    auto *follow = new QObject(this);
    // The scroll bar may be destroyed before the follow object, so the lambda checks this guard.
    QPointer<QScrollBar> guard(bar);
    // Because the follow object is the context, deleting it ends all three connections. Example:
    // max grows from 600 to 1000, so 900 is set and following stops.
    connect(bar, &QScrollBar::rangeChanged, follow, [guard, wanted, follow](int min, int max) {
        if (!guard)
            return;
        guard->setValue(std::clamp(wanted, min, max));
        if (wanted <= max)
            follow->deleteLater();
    });
    // Grabbing the slider ends the follow, so the user's own scroll is not overridden.
    connect(bar, &QScrollBar::sliderPressed, follow, &QObject::deleteLater);
    // After 1000 ms the follow ends anyway, leaving the offset clamped to the end.
    QTimer::singleShot(1000, follow, &QObject::deleteLater);
}

} // namespace quillory
