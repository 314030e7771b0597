#pragma once

#include "app/colorscheme.h"
#include "documents/dialogservice.h"
#include "documents/fileservice.h"
#include "editor/documenthistory.h"
#include "editor/documentstate.h"
#include "editor/textmirror.h"
#include "editor/textops.h"
#include "editor/toolbarwidget.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class QKeyEvent;
class QPlainTextEdit;
class QLineEdit;
class QScrollBar;
class QTextBlock;
class QUrl;
class QLabel;
class QPropertyAnimation;

namespace quillory {

class AppWindow;
class PreviewView;
class PreviewFindPanel;
class CodeEditor;
class KeyboardHook;
class StatusBarWidget;
class SaveIndicator;

// What the root object hands the screen: the command-line arguments, whether the
// theme is dark, and the theme toggle.
struct MarkdownEditorScreen
{
    QStringList args;
    bool isDark = false;
    std::function<void()> onToggleTheme;
};

// The application's only page. It owns everything about the open document and
// its surroundings and orchestrates the cohesive pieces that live in their own
// classes. Member functions are defined in the .cpp of the subsystem they belong
// to (see the section comments below).
class MarkdownEditorScreenState : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kWelcomeText =
        "# Welcome to Quillory\n\n### A lightweight markdown viewer and editor.\n\n"
        "Click the View/Edit button in the upper right corner to edit this sample markdown or view it.";

    MarkdownEditorScreenState(MarkdownEditorScreen config, AppWindow *window);
    ~MarkdownEditorScreenState() override;

    // Screen start-up: window events, close prevention, exit hook, title, key
    // handler, command-line file, counts, and the after-frame reads.
    void start();

    // The root object's redraw with a new theme.
    void setDark(bool isDark);
    bool isDark() const { return m_config.isDark; }
    const ColorScheme &scheme() const { return m_scheme; }

    bool isPreviewMode() const { return m_isPreviewMode; }
    AppWindow *window() const { return m_window; }

    // ---- Window size memory (src/app/windowsizememory.cpp)
    void scheduleWindowSizeSave();
    // Stores the window size when it should be stored. Synchronous: the settings
    // store writes without yielding.
    void persistWindowSizeIfChanged();
    std::optional<QSizeF> lastSavedWindowSize() const { return m_lastSavedWindowSize; }

signals:
    void previewModeChanged(bool isPreviewMode);
    // Observable values: emitted only when the value changes.
    void cursorPositionChanged(quillory::CursorPosition position);
    void documentStatsChanged(quillory::DocumentStats stats);
    void insertModeChanged(bool insertMode);
    void capsLockChanged(bool capsLock);
    void isSavingChanged(bool isSaving);
    void saveMessageChanged(const QString &message);
    void hasPreviewSelectionChanged(bool hasSelection);
    void previewHighlightRectsChanged();
    // The text the preview renders changed (after the debounce, a mode switch or an
    // installed document).
    void markdownTextChanged(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // ---- Layout (this file): recomputes every widget's state from the fields.
    void buildLayout();
    // Recomputes tool bar enablement, tool tips, panel visibility and the status row
    // from the fields. Call it after changing any field the chrome shows.
    void refreshChrome();
    // Sets the preview's text and tells the preview when it changed.
    void setMarkdownText(const QString &text);
    void onWindowResize();
    void onWindowFocus();

    // The after-frame step: a queued call that runs after the pending paint.
    template<typename F> void afterNextFrame(F &&step) { QTimer::singleShot(0, this, std::forward<F>(step)); }

    MarkdownEditorScreen m_config;
    ColorScheme m_scheme;
    AppWindow *m_window;

    // ---- Document state (declared here, used across the screen's parts)
    QString m_markdownText;
    QString m_savedBaseline;
    bool m_isPreviewMode = true;
    bool m_isClosing = false;
    bool m_isFindPanelOpen = false;
    bool m_isAdjustingText = false;
    double m_lineHeight = 20.0;
    // The search field of whichever find panel is open, and the replace field of the
    // find/replace panel; set by the panels.
    QPointer<QLineEdit> m_findFocusNode;
    QPointer<QLineEdit> m_replaceFocusNode;

    // ---- Timers
    QTimer *m_windowSizeSaveTimer = nullptr;
    std::optional<QSizeF> m_lastSavedWindowSize;

    // ====================================================================
    // Editor pane, change tracking, tool bar, status bar, shortcuts, go to
    // line and paging (src/editor/)
    // ====================================================================
public:
    // The editor's whole text, lines joined by line feeds. Cheap: it shares the
    // copy the change tracking keeps (holding on to it makes the next edit copy).
    QString editorText() const;
    // The next change of the editor's document replaces each run of `length` units
    // at `starts` (ascending offsets in editorText()) by `replacement`, as Replace
    // All does: the change tracking then follows it in its own copy instead of
    // reading the changed text back. An empty list withdraws it.
    void expectReplacement(const QList<qint64> &starts, qint64 length, const QString &replacement);
    // The source pane's editor; its document is the editing controller.
    QPlainTextEdit *editorWidget() const;
    CodeEditor *codeEditor() const { return m_editor; }
    QCoro::Task<> updateState(QString text, std::optional<QString> file, bool newFile,
                              HistoryMode history = HistoryMode::Replace,
                              std::optional<QString> savedBaseline = std::nullopt);
    void restoreFocus();
    void toggleMode();

    // Observable values of the status bar.
    CursorPosition cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(CursorPosition position);
    DocumentStats documentStats() const { return m_documentStats; }
    void setDocumentStats(DocumentStats stats);
    bool insertMode() const { return m_insertMode; }
    void setInsertMode(bool insertMode);
    bool capsLock() const { return m_capsLock; }
    void setCapsLock(bool capsLock);

    // Conversions between line/column positions and offsets in editorText().
    qint64 positionToOffset(TextPosition position) const;
    TextPosition offsetToPosition(qint64 offset) const;

    void showGoToLineDialog();
    // Puts the caret at the start of a line (from 1); out of range: an error dialog.
    void goToLine(qint64 lineNumber);
    // A transient message at the bottom of the screen.
    void showMessageBar(const QString &message, int milliseconds);
    QString messageBarText() const;

    // The line height that turns line indices into scroll offsets and back.
    double lineHeight() const { return m_lineHeight; }
    ToolbarWidget *toolbar() const { return m_toolbar; }
    StatusBarWidget *statusBar() const { return m_statusBar; }
    SaveIndicator *saveIndicator() const { return m_saveIndicator; }

    // Operations behind the screen's keys (also reached by tests).
    void scrollEditorByPage(int direction);
    void scrollPreviewByPage(int direction);
    void scrollPreviewBy(double delta);
    void scrollToLineIndex(qint64 lineIndex);
    void insertKeypadLineBreak();
    // A shortcut waits for the release of its trigger key.
    bool hasPendingShortcut() const { return bool(m_pendingShortcutAction); }

private:
    QWidget *createToolbar();
    QWidget *createEditorPane();
    QWidget *createStatusRow();
    void onControllerChanged();
    void onTextFieldChanged();
    void updateDocumentStats();
    void updateCursorPosition();
    bool handleKeyEvent(QKeyEvent *event);
    void runShortcutAfterTriggerKeyReleased(int key, std::function<void()> action);
    void runPendingShortcutAction();
    // The editing controller reports a change: text, caret or selection.
    void onEditorContentsChange(int position, int removed, int added);
    void notifyControllerChanged();
    // Brings the tracked copy of the text up to date with the editor.
    void commitTrackedText();
    // The tracked text's private copy and word count, a piece per turn of the event loop.
    void scheduleTrackedTextWork();
    void continueTrackedTextWork();
    // The debounced copy of the text for the preview.
    void startPreviewCopy();
    void continuePreviewCopy();
    void abandonPreviewCopy();
    QCoro::Task<> openCommandLineFile(QString path);
    // The part of a mode switch that waits for the file stamp.
    QCoro::Task<> finishModeSwitch();
    ToolbarWidget::Inputs toolbarInputs() const;
    bool editorHasSelection() const;

    CodeEditor *m_editor = nullptr;
    ToolbarWidget *m_toolbar = nullptr;
    StatusBarWidget *m_statusBar = nullptr;
    SaveIndicator *m_saveIndicator = nullptr;
    QLabel *m_messageBar = nullptr;
    QTimer *m_messageBarTimer = nullptr;
    std::unique_ptr<KeyboardHook> m_keyboardHook;
    QTimer *m_controllerChangeDebounce = nullptr;
    QPropertyAnimation *m_scrollAnimation = nullptr;
    // The text as of the last change handled, kept in step edit by edit.
    TextMirror m_trackedText;
    bool m_trackedTextWorkScheduled = false;
    TextMirror::Commit m_lastCommit;
    QList<qint64> m_expectedStarts;
    qint64 m_expectedLength = 0;
    QString m_expectedReplacement;
    QString m_previewCopySource;
    QString m_previewCopy;
    qint64 m_previewCopied = 0;
    int m_notifiedAnchor = -1;
    int m_notifiedPosition = -1;
    bool m_textEdited = false;
    CursorPosition m_cursorPosition;
    DocumentStats m_documentStats;
    bool m_insertMode = true;
    bool m_capsLock = false;
    std::optional<int> m_pendingShortcutKey;
    std::function<void()> m_pendingShortcutAction;

    // (end of editor section)

    // ====================================================================
    // History, documents, dialogs, external change monitor (src/documents/,
    // src/editor/documenthistory*)
    // ====================================================================
public:
    QCoro::Task<> openFile();
    // Ctrl+S: completes when the save (not a save-as it hands over to) is done.
    QCoro::Task<> saveFileAsync();
    // Answers whether the document was written.
    QCoro::Task<bool> saveAsFileAsync();
    // The tool bar's Save and Save As: start the flow and return at once.
    void saveFile();
    void saveAsFile();
    QCoro::Task<> newFile();
    QCoro::Task<> quitApp();
    QCoro::Task<> navigateHistory(int direction);
    void showAboutDialog();
    // Shows the error dialog; returns at once. `returnFocus` gets the focus back
    // when the user presses OK.
    QCoro::Task<> showError(QString message, QWidget *returnFocus);
    // The system asks the application to end (session logout): answers whether it may.
    QCoro::Task<bool> onExitRequested();

    // The save indicator's observable values (isSavingChanged, saveMessageChanged).
    bool isSaving() const;
    QString saveMessage() const;
    // Back and forward in the document history are possible.
    bool canGoBack() const;
    bool canGoForward() const;
    const DocumentHistory &history() const { return m_history; }
    DialogService &dialogService() { return m_dialogService; }
    FileService &fileService() { return m_fileService; }

private:
    void captureCurrentHistoryState();
    void applyHistoryUpdate(HistoryMode mode, const std::optional<QString> &file, const QString &text,
                            const QString &savedBaseline);
    QCoro::Task<> refreshKnownFileStamp();
    void startFileMonitor();
    void stopFileMonitor();
    QCoro::Task<> checkForExternalFileChange();
    // Connects the window's close button and the system's exit request.
    void startDocuments();
    QCoro::Task<> onWindowClose();
    QCoro::Task<bool> confirmLeave(QString phrase, bool proceedOnSave = true);
    QCoro::Task<bool> checkUnsavedChanges(QString phrase, bool proceedOnSave);
    void setSaving(bool saving);
    void setSaveMessage(std::optional<QString> message);
    // After the next frame: the screen in view mode, the editor in edit mode.
    void modeFocus();
    QWidget *screenFocusNode() { return this; }
    QWidget *editorFocusNode() const;
    // Something in the window or its history is unsaved.
    bool hasUnsavedWork();
    void restorePreviewScrollOffset(double offset);

    // File operations; its currentFile is the current document's file.
    FileService m_fileService;
    DialogService m_dialogService;
    DocumentHistory m_history;
    bool m_isSaving = false;
    std::optional<QString> m_saveMessage;
    QTimer *m_saveMessageTimer = nullptr;
    QTimer *m_fileMonitorTimer = nullptr;
    std::optional<QDateTime> m_knownFileModified;
    std::optional<qint64> m_knownFileSize;
    bool m_isCheckingExternalChange = false;
    // Greater than 0 while the application writes its own document: the monitor
    // must not take that write for another program's change.
    int m_ownWrites = 0;

    // (end of documents section)

    // ====================================================================
    // Preview: rendering, links and anchors, preview find (src/preview/)
    // ====================================================================
public:
    bool copyPreviewSelection();
    void openMarkdownCheatsheet();
    void showPreviewFind();
    void clearPreviewFind();
    // The preview's vertical scroll bar; nullptr while the preview is not laid out.
    QScrollBar *previewScrollBar() const;
    // Selects all text of the preview (Ctrl+A in view mode, the context menu).
    void selectAllPreview();
    // Forgets the preview selection (mode switch, document replacement).
    void clearPreviewSelection();
    // Follows a link target of the preview (a tap, or tests).
    QCoro::Task<> openPreviewLink(QString href);

    PreviewView *previewView() const { return m_previewView; }
    std::optional<QString> previewSelectionText() const { return m_previewSelectionText; }
    bool hasPreviewSelection() const { return m_hasPreviewSelection; }
    const QList<QRectF> &previewHighlightRects() const { return m_previewHighlightRects; }
    int previewMatchCount() const { return int(m_previewMatches.size()); }
    int currentPreviewMatch() const { return m_currentPreviewMatch; }

private:
    QWidget *createPreviewPane();
    // The preview find panel, shown below the preview in view mode while the find panel is open.
    QWidget *createPreviewFindPanel();
    void renderPreview();
    void setPreviewSelectionText(const std::optional<QString> &text);
    void setPreviewHighlightRects(const QList<QRectF> &rects);
    void showPreviewContextMenu(const QPoint &globalPos);
    void closePreviewFind();
    void runPreviewFind(const QString &query);
    void nextPreviewMatch();
    void prevPreviewMatch();
    void revealCurrentPreviewMatch();
    void updatePreviewFindPanel();
    QTextBlock previewParagraphAt(int index) const;
    QCoro::Task<> openLinkedMarkdown(QString file, QString anchor);
    QCoro::Task<> launchExternal(QUrl uri, QString text);
    void scrollToAnchor(QString anchor);
    QTextBlock findHeadingParagraph(const QString &slug) const;
    void scrollToAnchorProportional(const QString &slug);
    static QString slugify(const QString &text);

    struct PreviewMatch
    {
        int paragraphIndex;
        int start;
        int end;
    };

    PreviewView *m_previewView = nullptr;
    PreviewFindPanel *m_previewFindWidget = nullptr;
    std::optional<QString> m_previewSelectionText;
    bool m_hasPreviewSelection = false;
    std::optional<QString> m_contextMenuSelectionText;
    QList<QRectF> m_previewHighlightRects;
    std::vector<PreviewMatch> m_previewMatches;
    int m_currentPreviewMatch = -1;
    // The preview shows m_markdownText as of this build; rebuilt when shown again.
    bool m_previewStale = true;

    // (end of preview section)

    // ====================================================================
    // Find and replace panel (src/find/)
    // ====================================================================
public:
    void showFindDialog();

private:
    // The find/replace panel, shown below the editor in edit mode while the find panel is open.
    QWidget *createFindPanel();
    // The panel's Close: hides it (discarding its state) and gives the editor the focus.
    void closeFindPanel();

    // (end of find section)

    // ====================================================================
    // Printing (src/print/)
    // ====================================================================
public:
    // The print command: the rendered document in view mode, the source listing in
    // edit mode, through the system print dialog.
    QCoro::Task<> printDocument();

private:
    QString documentTitle() const;

    // (end of print section)

    // ---- Layout slots
    QVBoxLayout *m_column = nullptr;
    QWidget *m_toolbarSlot = nullptr;
    QWidget *m_documentSlot = nullptr;
    QWidget *m_statusRowSlot = nullptr;
    QWidget *m_previewPane = nullptr;
    QWidget *m_editorPane = nullptr;
    QWidget *m_previewFindPanel = nullptr;
    QWidget *m_findPanel = nullptr;
};

} // namespace quillory
