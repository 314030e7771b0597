// SPDX-License-Identifier: MIT
#pragma once

#include "documents/documentstate.h"
#include "flows/progresstask.h"
#include "theme/colorscheme.h"
#include "window/dialogservice.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QTimer;
class QUrl;
class QWidget;

namespace quillory {

class AppWindow;
class DocumentSession;
class ExternalChangeMonitor;

// The document commands of the window: open, save and save as, new, the three
// ways of leaving (the Quit command, the window's close button, the system's
// logout) with the guard that asks about unsaved work first, back and forward in
// the history, the file named on the command line, links between documents,
// printing, and the question when another program changed the file. What they
// change on screen goes through their host, the screen.
class DocumentFlows : public QObject
{
    Q_OBJECT
public:
    // What the flows need of the screen.
    class Host
    {
    public:
        virtual ~Host() = default;
        // Dialogs appear over this widget; it also takes the focus back from them in view mode.
        virtual QWidget *screenWidget() = 0;
        virtual ColorScheme colorScheme() const = 0;
        virtual bool isShown() const = 0;
        virtual bool isPreviewMode() const = 0;
        // The document's text as the editor holds it.
        virtual QString documentText() = 0;
        // The preview's scroll offset while it is laid out in view mode.
        virtual std::optional<double> previewScrollOffset() = 0;
        // Installs a document: text, file, the history and everything shown.
        virtual QCoro::Task<> updateState(QString text, std::optional<QString> file, bool newFile,
                                          HistoryMode history, std::optional<QString> savedBaseline) = 0;
        virtual void refreshChrome() = 0;
        // The widget of the mode's control: the screen in view mode, the editor in edit mode.
        virtual QWidget *modeFocusWidget() = 0;
        // After the next frame: the keyboard to the mode's control.
        virtual void focusModeControl() = 0;
        // Where the keyboard goes back to: the open find panel's field, else the
        // mode's control.
        virtual QWidget *restoreFocusWidget() = 0;
        // After the next frame: the keyboard to restoreFocusWidget().
        virtual void restoreFocus() = 0;
        virtual void persistWindowSize() = 0;
        virtual void scrollPreviewToTop() = 0;
        virtual void restorePreviewScrollOffset(double offset) = 0;
        virtual void scrollToAnchor(const QString &anchor) = 0;
        // A long task has done `done` of `total` units (total 0: an unknown amount);
        // the screen shows a progress bar if it goes on for long.
        virtual void reportProgress(ProgressTask task, qint64 done, qint64 total) = 0;
        // The task is over (finished, failed or abandoned).
        virtual void endProgress(ProgressTask task) = 0;
    };

    enum class SaveMode { Save, SaveAs };
    enum class LeaveRoad { Quit, CloseButton, SystemExit };

    DocumentFlows(Host &host, DocumentSession &session, ExternalChangeMonitor &monitor,
                  QObject *parent = nullptr);
    ~DocumentFlows() override;

    // The window's close button and the system's exit request lead to leave().
    void connectExitRequests(AppWindow *window);

    QCoro::Task<> openFile();
    // The file named on the command line; a file that is not Markdown is refused
    // with the error dialog.
    QCoro::Task<> openCommandLineFile(QString path);
    // A file dropped on the window: a Markdown file (MarkdownFiles::suffixes())
    // opens as one chosen in the Open dialog would, after the guard; anything else
    // is refused with the error dialog.
    QCoro::Task<> openDroppedFile(QString path);
    static bool isMarkdownFileName(const QString &path);
    // The error dialog's text for a file that is not Markdown, naming it.
    static QString notMarkdownMessage(const QString &path);
    // Answers whether the document was written. Save of an untitled document hands
    // over to Save As and answers false at once, without waiting for it.
    QCoro::Task<bool> save(SaveMode mode);
    QCoro::Task<> newFile();
    // Answers whether the window may go. The Quit command and the close button end
    // the process once it may; the system's exit request only learns the answer.
    QCoro::Task<bool> leave(LeaveRoad road);
    QCoro::Task<> navigateHistory(int direction);
    // Follows a link of the rendered view.
    QCoro::Task<> openPreviewLink(QString href);
    // The rendered document in view mode, the source listing in edit mode, through
    // the system print dialog. The PDF is built on a worker thread from a copy of
    // the document while the window goes on; the dialog opens when it is ready. A
    // print asked for while one is under way is ignored.
    QCoro::Task<> printDocument();
    bool isPrinting() const { return m_print != nullptr; }
    void showAbout();
    void showError(const QString &message, QWidget *returnFocus);

    // Something in the window or its history is unsaved.
    bool hasUnsavedWork();

private:
    // Reads the file at `path` and installs it as a new history; a failure shows
    // the error dialog. Answers whether it was installed (and the flows still live).
    QCoro::Task<bool> installFileAt(QString path);
    // The guard before anything that drops documents: answers whether to go on.
    QCoro::Task<bool> confirmLeave(QString phrase, bool proceedOnSave = true);
    QCoro::Task<bool> checkUnsavedChanges(QString phrase, bool proceedOnSave);
    QCoro::Task<> answerExternalChange();
    QCoro::Task<> openLinkedMarkdown(QString file, QString anchor);
    QCoro::Task<> launchExternal(QUrl url, QString shownAs);
    void captureHistory();
    template<typename F> void afterNextFrame(F &&step);

    Host &m_host;
    DocumentSession &m_session;
    ExternalChangeMonitor &m_monitor;
    DialogService m_dialogs;
    // Leaving has been confirmed: a close request that follows passes at once.
    bool m_isClosing = false;
    // The print under way, shared with the thread that builds its PDF.
    struct PrintBuild;
    std::shared_ptr<PrintBuild> m_print;
    QTimer *m_printProgress = nullptr;
};

} // namespace quillory
