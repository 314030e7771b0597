// The monitor that notices when another program changes the open file.
#include "editor/markdowneditorscreenstate.h"

#include "documents/filestamp.h"

#include <QFileInfo>

namespace quillory {

QCoro::Task<> MarkdownEditorScreenState::refreshKnownFileStamp()
{
    // With no file, or a missing file, the known stamp is cleared; the next check that finds the
    // file takes its stamp as known instead of reporting it.
    if (!m_fileService.currentFile || !QFileInfo::exists(*m_fileService.currentFile)) {
        m_knownFileModified.reset();
        m_knownFileSize.reset();
        co_return;
    }
    // A file that exists but cannot be stamped keeps the stamp it had.
    if (const auto stamp = FileStamp::of(*m_fileService.currentFile)) {
        m_knownFileModified = stamp->modified;
        m_knownFileSize = stamp->size;
    }
}

void MarkdownEditorScreenState::startFileMonitor()
{
    // Stopping first ensures only one timer is running. An untitled document gets none.
    stopFileMonitor();
    if (!m_fileService.currentFile)
        return;
    m_fileMonitorTimer = new QTimer(this);
    m_fileMonitorTimer->setInterval(2000);
    connect(m_fileMonitorTimer, &QTimer::timeout, this, [this] { checkForExternalFileChange(); });
    m_fileMonitorTimer->start();
}

void MarkdownEditorScreenState::stopFileMonitor()
{
    if (!m_fileMonitorTimer)
        return;
    m_fileMonitorTimer->stop();
    // deleteLater rather than delete, so a timer whose timeout is being delivered is not destroyed
    // during it.
    m_fileMonitorTimer->deleteLater();
    m_fileMonitorTimer = nullptr;
}

QCoro::Task<> MarkdownEditorScreenState::checkForExternalFileChange()
{
    // Our own save is under way: its write is not another program's change, and
    // the stamp is taken again as soon as it is done.
    if (!isVisible() || m_isCheckingExternalChange || m_ownWrites > 0)
        co_return;
    if (!m_fileService.currentFile)
        co_return;
    const QString path = *m_fileService.currentFile;
    if (!QFileInfo::exists(path))
        co_return;
    const std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!stamp)
        co_return;
    // With no known stamp yet, the first one seen becomes known and nothing is reported.
    if (!m_knownFileModified || !m_knownFileSize) {
        m_knownFileModified = stamp->modified;
        m_knownFileSize = stamp->size;
        co_return;
    }
    // Any change in modification time or size counts as an outside change.
    if (*stamp == FileStamp{*m_knownFileModified, *m_knownFileSize})
        co_return;

    QPointer<MarkdownEditorScreenState> self(this);
    m_isCheckingExternalChange = true;
    // The mode at detection picks the dialog. The view dialog's answer is read only for Reload,
    // the edit dialog's for Reload and SaveCurrent.
    const bool inView = m_isPreviewMode;
    QWidget *focus = inView ? screenFocusNode() : editorFocusNode();
    QPointer<QWidget> focusGuard(focus);

    bool reload = false;
    bool saveCurrent = false;
    if (inView) {
        const auto action = co_await m_dialogService.showExternalFileChangedViewDialog(this, focus);
        reload = action == ExternalViewFileChangeAction::Reload;
    } else {
        const auto action = co_await m_dialogService.showExternalFileChangedDialog(this, focus);
        reload = action == ExternalFileChangeAction::Reload;
        saveCurrent = action == ExternalFileChangeAction::SaveCurrent;
    }
    if (!self)
        co_return;
    // Cleared after the answer and before acting, so a later change can be asked about again.
    m_isCheckingExternalChange = false;

    if (reload) {
        const std::optional<QString> current = m_fileService.currentFile;
        if (current) {
            const auto loaded = co_await m_fileService.loadFileFromPath(*current);
            if (!self)
                co_return;
            if (loaded.isLeft()) {
                // A failed reload keeps the editor text and returns focus to the widget if it
                // still exists.
                showError(loaded.leftValue(), focusGuard);
            } else {
                co_await updateState(loaded.rightValue().text, loaded.rightValue().file, false);
                if (!self)
                    co_return;
            }
        }
        // The stamp is retaken whether the reload worked or not, so the same change is not asked
        // about again.
        co_await refreshKnownFileStamp();
    } else if (saveCurrent) {
        co_await saveFileAsync();
        if (!self)
            co_return;
        // The save flow already retakes the stamp, and it is taken again here after the save
        // completes.
        co_await refreshKnownFileStamp();
    } else {
        // Any other answer keeps the editor text and accepts the file's new stamp as known, so
        // this change is not reported again.
        co_await refreshKnownFileStamp();
        if (!self)
            co_return;
        afterNextFrame([focusGuard] {
            if (focusGuard)
                focusGuard->setFocus(Qt::OtherFocusReason);
        });
    }
}

} // namespace quillory
