// SPDX-License-Identifier: MIT
#include "flows/documentflows.h"

#include "base/detachedtask.h"
#include "base/markdownfiles.h"
#include "documents/documentsession.h"
#include "documents/externalchangemonitor.h"
#include "documents/leaveguard.h"
#include "platform/platform.h"
#include "print/printservice.h"
#include "render/previewlinks.h"
#include "window/appwindow.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPromise>
#include <QSessionManager>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <atomic>

namespace quillory {

namespace {

const QString kSaving = QStringLiteral("Saving...");
const QString kSaved = QStringLiteral("Saved");
const QString kSaveFailed = QStringLiteral("Save failed");
const QString kQuitting = QStringLiteral("quitting");

} // namespace

DocumentFlows::DocumentFlows(Host &host, DocumentSession &session, ExternalChangeMonitor &monitor,
                             QObject *parent)
    : QObject(parent), m_host(host), m_session(session), m_monitor(monitor)
{
    connect(&m_monitor, &ExternalChangeMonitor::changedOnDisk, this,
            [this] { startDetached(answerExternalChange()); });
    QPointer<DocumentFlows> self(this);
    m_session.fileService().setReadProgress({[self](qint64 done, qint64 total) {
                                                 if (self)
                                                     self->m_host.reportProgress(ProgressTask::Load, done,
                                                                                 total);
                                             },
                                             [self] {
                                                 if (self)
                                                     self->m_host.endProgress(ProgressTask::Load);
                                             }});
}

// How far the worker has come, read by the window's thread, and the word that
// makes it stop.
struct DocumentFlows::PrintBuild
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic_bool abandoned{false};
    // What the screen was last told; the window's thread alone reads these.
    qint64 shownDone = -1;
    qint64 shownTotal = -1;
};

DocumentFlows::~DocumentFlows()
{
    // The worker holds its own copy of everything; it only has to stop.
    if (m_print)
        m_print->abandoned = true;
}

template<typename F> void DocumentFlows::afterNextFrame(F &&step)
{
    QTimer::singleShot(0, this, std::forward<F>(step));
}

void DocumentFlows::connectExitRequests(AppWindow *window)
{
    connect(window, &AppWindow::closeRequested, this,
            [this] { startDetached(leave(LeaveRoad::CloseButton)); });
#if QT_CONFIG(sessionmanager)
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (m_isClosing || !hasUnsavedWork())
            return;
        if (!manager.allowsInteraction()) {
            // Nobody can be asked: keep the work rather than lose it.
            manager.cancel();
            return;
        }
        // The session manager wants its answer before this handler returns.
        const bool mayExit = QCoro::waitFor(leave(LeaveRoad::SystemExit));
        manager.release();
        if (!mayExit)
            manager.cancel();
    });
#endif
}

void DocumentFlows::showError(const QString &message, QWidget *returnFocus)
{
    quillory::showError(m_host.screenWidget(), m_host.colorScheme(), message, returnFocus);
}

void DocumentFlows::showAbout()
{
    m_dialogs.showAbout(m_host.screenWidget(), m_host.colorScheme(), m_host.screenWidget());
    m_host.focusModeControl();
}

// ---- Saving

QCoro::Task<bool> DocumentFlows::save(SaveMode mode)
{
    QPointer<DocumentFlows> self(this);
    m_session.setSaving(true);
    m_session.setSaveMessage(kSaving);
    const QString text = m_host.documentText();
    OwnWriteScope write = m_session.ownWrite();
    FileService &files = m_session.fileService();
    // Two statements, not a conditional: g++ 12 destroys a conditional's awaited
    // temporary twice.
    Either<std::optional<QString>> result = Right<std::optional<QString>>{std::nullopt};
    const FileFormat format = m_session.fileFormat();
    if (mode == SaveMode::Save)
        result = co_await files.saveFile(m_session.currentFile(), text, format);
    else
        result = co_await files.saveAsFile(m_session.currentFile(), text, format);
    if (!self)
        co_return false;
    if (result.isLeft()) {
        write.release();
        m_session.setSaving(false);
        m_session.setSaveMessage(kSaveFailed);
        showError(result.leftValue(), m_host.screenWidget());
        co_return false;
    }
    if (!result.rightValue()) {
        write.release();
        m_session.setSaving(false);
        if (mode == SaveMode::Save) {
            // An untitled document: Save As asks where, and this save is done.
            startDetached(save(SaveMode::SaveAs));
            co_return false;
        }
        m_session.setSaveMessage(std::nullopt);
        m_host.focusModeControl();
        co_return false;
    }
    // The file written is the document's from now on (Save As may have named a
    // new one); the change monitor takes its stamp from it.
    m_session.setCurrentFile(result.rightValue());
    m_monitor.refreshStamp();
    co_await m_host.updateState(text, result.rightValue(), false, HistoryMode::Replace, std::nullopt);
    if (!self)
        co_return true;
    write.release();
    m_session.setSaving(false);
    m_session.setSaveMessage(kSaved);
    m_host.focusModeControl();
    co_return true;
}

// ---- Open and new

QCoro::Task<> DocumentFlows::openFile()
{
    QPointer<DocumentFlows> self(this);
    const bool mayLeave = co_await confirmLeave(QStringLiteral("opening a file"));
    if (!self || !mayLeave)
        co_return;
    const auto result = co_await m_session.fileService().openFile();
    if (!self)
        co_return;
    if (result.isLeft()) {
        showError(result.leftValue(), m_host.screenWidget());
        co_return;
    }
    if (result.rightValue().file) {
        m_session.setFileFormat(result.rightValue().format);
        co_await m_host.updateState(result.rightValue().text, result.rightValue().file, false,
                                    HistoryMode::Reset, std::nullopt);
        if (!self)
            co_return;
    }
    m_host.focusModeControl();
}

bool DocumentFlows::isMarkdownFileName(const QString &path)
{
    return MarkdownFiles::isMarkdownFileName(path);
}

QString DocumentFlows::notMarkdownMessage(const QString &path)
{
    return QStringLiteral("Failed to open file: %1 is not a Markdown file (%2).")
        .arg(QFileInfo(path).fileName(), MarkdownFiles::endingsText());
}

QCoro::Task<> DocumentFlows::openDroppedFile(QString path)
{
    QPointer<DocumentFlows> self(this);
    if (!isMarkdownFileName(path) || QFileInfo(path).isDir()) {
        showError(notMarkdownMessage(path), m_host.screenWidget());
        co_return;
    }
    const bool mayLeave = co_await confirmLeave(QStringLiteral("opening a file"));
    if (!self || !mayLeave)
        co_return;
    const bool installed = co_await installFileAt(path);
    if (!self || !installed)
        co_return;
    m_host.focusModeControl();
}

QCoro::Task<bool> DocumentFlows::installFileAt(QString path)
{
    QPointer<DocumentFlows> self(this);
    const Either<FileData> loaded = co_await m_session.fileService().loadFileFromPath(path);
    if (!self)
        co_return false;
    if (loaded.isLeft()) {
        showError(loaded.leftValue(), m_host.screenWidget());
        co_return false;
    }
    // The file's line breaks and byte-order mark go with it, for its next save.
    m_session.setFileFormat(loaded.rightValue().format);
    co_await m_host.updateState(loaded.rightValue().text, loaded.rightValue().file, false, HistoryMode::Reset,
                                std::nullopt);
    co_return bool(self);
}

QCoro::Task<> DocumentFlows::openCommandLineFile(QString path)
{
    // The title, the history and the change monitor name the file by its full
    // path, whatever folder the application was started from.
    if (!path.isEmpty())
        path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // Anything else would open as an empty window without a word.
    if (!isMarkdownFileName(path)) {
        showError(notMarkdownMessage(path), m_host.screenWidget());
        co_return;
    }
    co_await installFileAt(path);
}

QCoro::Task<> DocumentFlows::newFile()
{
    QPointer<DocumentFlows> self(this);
    const bool mayLeave = co_await confirmLeave(QStringLiteral("creating a new file"));
    if (!self || !mayLeave || !m_host.isShown())
        co_return;
    // The confirmation's OK installs the empty document, then closes the
    // confirmation and hands the keyboard to the editor.
    m_dialogs.showConfirmation(m_host.screenWidget(), m_host.colorScheme(), m_host.screenWidget(),
                               [self](QPointer<QDialog> dialog) -> QCoro::Task<> {
                                   if (!self)
                                       co_return;
                                   self->m_session.setFileFormat({});
                                   co_await self->m_host.updateState(QString(), std::nullopt, true,
                                                                     HistoryMode::Reset, std::nullopt);
                                   if (!self || !self->m_host.isShown())
                                       co_return;
                                   if (dialog)
                                       dialog->accept();
                                   self->m_host.focusModeControl();
                               });
}

// ---- Leaving

QCoro::Task<bool> DocumentFlows::leave(LeaveRoad road)
{
    if (road == LeaveRoad::Quit)
        m_isClosing = false;
    else if (m_isClosing)
        co_return true;
    QPointer<DocumentFlows> self(this);
    if (road != LeaveRoad::SystemExit)
        m_host.persistWindowSize();
    const bool mayLeave = co_await confirmLeave(kQuitting, false);
    if (!self || !mayLeave)
        co_return false;
    if (road == LeaveRoad::SystemExit)
        co_return true;
    m_isClosing = true;
    Platform::instance().exit(0);
    co_return true;
}

bool DocumentFlows::hasUnsavedWork()
{
    captureHistory();
    return m_host.documentText() != m_session.savedBaseline() ||
           !m_session.history().dirtyEntries().isEmpty();
}

QCoro::Task<bool> DocumentFlows::confirmLeave(QString phrase, bool proceedOnSave)
{
    QPointer<DocumentFlows> self(this);
    captureHistory();
    switch (LeaveGuard::question(m_session.history())) {
    case LeaveGuard::Question::None:
        co_return true;
    case LeaveGuard::Question::SingleDocument:
        co_return co_await checkUnsavedChanges(phrase, proceedOnSave);
    case LeaveGuard::Question::MultiDocument:
        break;
    }

    const int count = int(m_session.history().dirtyEntries().size());
    const UnsavedChangesAction action = co_await m_dialogs.showUnsavedChangesMultiDialog(
        m_host.screenWidget(), m_host.colorScheme(), phrase, count, m_host.screenWidget());
    if (!self)
        co_return false;
    if (action == UnsavedChangesAction::Cancel)
        co_return false;
    if (action == UnsavedChangesAction::Discard)
        co_return true;

    OwnWriteScope write = m_session.ownWrite();
    // An untitled document has nowhere to be written: ask where, as Save As does.
    // Passing over it would let an open or a new document drop its text with the
    // history it replaces. A cancel keeps everything as it is and stops the caller.
    DocumentHistory &history = m_session.history();
    std::optional<QString> currentSavedAs;
    for (int i : history.dirtyEntries()) {
        if (history.entry(i).file)
            continue;
        const QString text = history.entry(i).text;
        const int size = history.size();
        const std::optional<QString> chosen =
            co_await m_session.fileService().chooseSaveLocation(std::nullopt);
        if (!self || !chosen)
            co_return false;
        // The shortcuts still act while the dialog is open; if the history moved
        // meanwhile, this answer no longer belongs to the entry it was asked for.
        if (history.size() != size || history.entry(i).file || history.entry(i).text != text)
            co_return false;
        history.entry(i).file = *chosen;
        if (i == history.index())
            currentSavedAs = *chosen;
    }
    if (const Either<void> saved = LeaveGuard::saveAll(history); saved.isLeft()) {
        if (m_host.isShown())
            showError(saved.leftValue(), m_host.screenWidget());
        co_return false;
    }
    if (currentSavedAs) {
        // The document on screen now has a file: show it as Save As would.
        const QString text = m_host.documentText();
        co_await m_host.updateState(text, currentSavedAs, false, HistoryMode::Replace, std::nullopt);
        if (!self)
            co_return false;
    } else if (m_session.currentFile()) {
        m_session.setSavedBaseline(m_host.documentText());
    }
    m_monitor.refreshStamp();
    co_return proceedOnSave;
}

QCoro::Task<bool> DocumentFlows::checkUnsavedChanges(QString phrase, bool proceedOnSave)
{
    if (m_host.documentText() == m_session.savedBaseline())
        co_return true;
    QPointer<DocumentFlows> self(this);
    // The question may save; its write is the application's own.
    OwnWriteScope write = m_session.ownWrite();
    const UnsavedChangesAction action = co_await m_dialogs.showUnsavedChangesDialog(
        m_host.screenWidget(), m_host.colorScheme(), phrase, m_host.screenWidget());
    if (!self)
        co_return false;
    switch (action) {
    case UnsavedChangesAction::Save: {
        // An untitled document asks where first; a cancelled or failed save keeps the window.
        const bool wrote = co_await save(m_session.currentFile() ? SaveMode::Save : SaveMode::SaveAs);
        co_return wrote &&proceedOnSave;
    }
    case UnsavedChangesAction::Discard:
        co_return true;
    case UnsavedChangesAction::Cancel:
        break;
    }
    co_return false;
}

// ---- The file changed on disk

QCoro::Task<> DocumentFlows::answerExternalChange()
{
    QPointer<DocumentFlows> self(this);
    const bool inView = m_host.isPreviewMode();
    QPointer<QWidget> focus = m_host.modeFocusWidget();
    // One question at a time: whatever refreshes the stamp while it is open (a
    // mode switch, say) must not let a second one open over it.
    QPointer<ExternalChangeMonitor> monitor(&m_monitor);
    monitor->setQuestionOpen(true);

    bool reload = false;
    bool saveCurrent = false;
    if (inView) {
        const auto action = co_await m_dialogs.showExternalFileChangedViewDialog(m_host.screenWidget(),
                                                                                 m_host.colorScheme(), focus);
        reload = action == ExternalViewFileChangeAction::Reload;
    } else {
        const auto action = co_await m_dialogs.showExternalFileChangedDialog(m_host.screenWidget(),
                                                                             m_host.colorScheme(), focus);
        reload = action == ExternalFileChangeAction::Reload;
        saveCurrent = action == ExternalFileChangeAction::SaveCurrent;
    }
    if (monitor)
        monitor->setQuestionOpen(false);
    if (!self)
        co_return;

    if (reload) {
        if (const std::optional<QString> current = m_session.currentFile()) {
            const auto loaded = co_await m_session.fileService().loadFileFromPath(*current);
            if (!self)
                co_return;
            if (loaded.isLeft()) {
                showError(loaded.leftValue(), focus);
            } else {
                m_session.setFileFormat(loaded.rightValue().format);
                co_await m_host.updateState(loaded.rightValue().text, loaded.rightValue().file, false,
                                            HistoryMode::Replace, std::nullopt);
                if (!self)
                    co_return;
            }
        }
    } else if (saveCurrent) {
        co_await save(SaveMode::Save);
        if (!self)
            co_return;
    } else {
        afterNextFrame([focus] {
            if (focus)
                focus->setFocus(Qt::OtherFocusReason);
        });
    }
    m_monitor.refreshStamp();
}

// ---- History

void DocumentFlows::captureHistory()
{
    m_session.history().capture(m_host.documentText(), m_session.savedBaseline(),
                                m_host.previewScrollOffset());
}

QCoro::Task<> DocumentFlows::navigateHistory(int direction)
{
    DocumentHistory &history = m_session.history();
    if ((direction < 0 && !history.canGoBack()) || (direction > 0 && !history.canGoForward()) ||
        direction == 0)
        co_return;
    QPointer<DocumentFlows> self(this);
    captureHistory();
    const std::optional<HistoryEntry> entry = history.move(direction);
    if (!entry)
        co_return;
    m_host.refreshChrome();
    m_session.setFileFormat(entry->format);
    co_await m_host.updateState(entry->text, entry->file, false, HistoryMode::None, entry->savedBaseline);
    if (!self)
        co_return;
    const double offset = entry->previewScrollOffset;
    afterNextFrame([this, offset] {
        if (m_host.isPreviewMode())
            m_host.restorePreviewScrollOffset(offset);
    });
    m_host.focusModeControl();
}

// ---- Links

QCoro::Task<> DocumentFlows::openPreviewLink(QString href)
{
    const LinkTarget target = PreviewLinks::classify(href, m_session.currentFile());
    QWidget *screen = m_host.screenWidget();
    switch (target.kind) {
    case LinkTarget::Kind::Nothing:
        co_return;
    case LinkTarget::Kind::Invalid:
        showError(QStringLiteral("Sorry, that link is not valid: ") + href, screen);
        co_return;
    case LinkTarget::Kind::Anchor:
        m_host.scrollToAnchor(target.fragment);
        co_return;
    case LinkTarget::Kind::External:
        co_await launchExternal(target.url, href);
        co_return;
    case LinkTarget::Kind::NeedsSavedDocument:
        showError(QStringLiteral("Relative links only work once the document is saved to disk:\n") + href,
                  screen);
        co_return;
    case LinkTarget::Kind::FileNotFound:
        showError(QStringLiteral("Linked file not found:\n") + QDir::toNativeSeparators(target.path), screen);
        co_return;
    case LinkTarget::Kind::Markdown:
        co_await openLinkedMarkdown(target.path, target.fragment);
        co_return;
    case LinkTarget::Kind::LocalFile:
        co_await launchExternal(target.url, QDir::toNativeSeparators(target.path));
        co_return;
    case LinkTarget::Kind::Refused:
        // Programs and launchers are never started from a document.
        showError(QStringLiteral("Sorry, unable to open this link:\n") +
                      QDir::toNativeSeparators(target.path),
                  screen);
        co_return;
    case LinkTarget::Kind::UnknownScheme:
        showError(QStringLiteral("Sorry, unable to open this link:\n") + href, screen);
        co_return;
    }
}

QCoro::Task<> DocumentFlows::openLinkedMarkdown(QString file, QString anchor)
{
    QPointer<DocumentFlows> self(this);
    const Either<FileData> result = co_await m_session.fileService().loadFileFromPath(file);
    if (!self)
        co_return;
    if (result.isLeft()) {
        showError(result.leftValue(), m_host.screenWidget());
        co_return;
    }
    const FileData loaded = result.rightValue();
    m_session.setFileFormat(loaded.format);
    co_await m_host.updateState(loaded.text, loaded.file, false, HistoryMode::Push, std::nullopt);
    if (!self)
        co_return;
    m_host.scrollPreviewToTop();
    // A link written as "other.md#heading" lands on that heading.
    if (!anchor.isEmpty())
        afterNextFrame([this, anchor] { m_host.scrollToAnchor(anchor); });
    m_host.focusModeControl();
}

QCoro::Task<> DocumentFlows::launchExternal(QUrl url, QString shownAs)
{
    if (!Platform::instance().openUrl(url))
        showError(QStringLiteral("Sorry, unable to open this link:\n") + shownAs, m_host.screenWidget());
    co_return;
}

// ---- Printing

namespace {

// Progress reaches the screen at most this often.
constexpr int kPrintProgressIntervalMs = 100;

QFuture<Either<QByteArray>> buildInBackground(PrintService::Job job,
                                              const std::function<bool(qint64, qint64)> &progress)
{
    auto promise = std::make_shared<QPromise<Either<QByteArray>>>();
    QFuture<Either<QByteArray>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, job = std::move(job), progress] {
        Either<QByteArray> result = PrintService::build(job, progress);
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

} // namespace

QCoro::Task<> DocumentFlows::printDocument()
{
    if (m_print)
        co_return;
    QPointer<DocumentFlows> self(this);
    const bool rendered = m_host.isPreviewMode();
    const std::optional<QString> file = m_session.currentFile();
    const QString title = PrintService::documentTitle(file);
    // The error dialog gives the keyboard back where it was when it closes.
    QPointer<QWidget> returnFocus = m_host.restoreFocusWidget();

    // The fonts are registered here, on the window's thread; the worker gets the
    // document, its file and the fonts' names as copies of its own.
    const Either<PrintService::Job> job = PrintService::prepare(m_host.documentText(), title, rendered, file);
    if (job.isLeft()) {
        showError(QStringLiteral("Unable to print: ") + job.leftValue(), returnFocus);
        co_return;
    }

    auto print = std::make_shared<PrintBuild>();
    m_print = print;
    if (!m_printProgress) {
        m_printProgress = new QTimer(this);
        m_printProgress->setInterval(kPrintProgressIntervalMs);
    }
    m_printProgress->disconnect(this);
    connect(m_printProgress, &QTimer::timeout, this, [this, print] {
        const qint64 done = print->done, total = print->total;
        if (done == print->shownDone && total == print->shownTotal)
            return;
        print->shownDone = done;
        print->shownTotal = total;
        m_host.reportProgress(ProgressTask::Print, done, total);
    });
    m_printProgress->start();

    // Named, not temporaries of the co_await: GCC 12 destroys those twice.
    const std::function<bool(qint64, qint64)> progress = [print](qint64 done, qint64 total) {
        if (print->abandoned)
            return false;
        print->total = total;
        print->done = done;
        return true;
    };
    QFuture<Either<QByteArray>> building = buildInBackground(job.rightValue(), progress);
    const Either<QByteArray> built = co_await building;
    if (!self)
        co_return; // the flows went away; so did the screen
    m_printProgress->stop();
    m_printProgress->disconnect(this);
    if (built.isRight())
        m_host.reportProgress(ProgressTask::Print, print->done, print->total);
    m_host.endProgress(ProgressTask::Print);

    QString error;
    if (built.isLeft()) {
        error = built.leftValue();
    } else {
        const Platform::PrintOutcome outcome =
            co_await Platform::instance().printPdf(m_host.screenWidget(), built.rightValue(), title);
        if (!self)
            co_return;
        error = outcome.error;
    }
    m_print.reset();
    if (!error.isEmpty()) {
        // Moving the focus now would pull it out of the dialog.
        showError(QStringLiteral("Unable to print: ") + error, returnFocus);
        co_return;
    }
    m_host.restoreFocus();
}

} // namespace quillory
