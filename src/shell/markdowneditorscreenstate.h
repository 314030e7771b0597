// SPDX-License-Identifier: MIT
#pragma once

#include "documents/documentstate.h"
#include "flows/documentflows.h"
#include "shell/commands.h"
#include "theme/colorscheme.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class QVBoxLayout;

namespace quillory {

class AppWindow;
class CodeEditor;
class DocumentSession;
class ExternalChangeMonitor;
class KeyboardHook;
class MessageBar;
class ProgressStrip;
class PreviewFindPanel;
class PreviewPane;
class PreviewView;
class SaveIndicator;
class SourcePane;
class StatusBarWidget;
class ToolbarWidget;
class WindowSizeMemory;

// What the root object hands the screen: the command-line arguments, whether the
// theme is dark, and the theme toggle.
struct MarkdownEditorScreen
{
    QStringList args;
    bool isDark = false;
    std::function<void()> onToggleTheme;
};

// The application's only page, and the owner of its parts: the source pane, the
// rendered view, the document session with its change monitor, the document
// flows, the window-size memory, the tool bar and the status row. The screen
// holds the mode and the find panel's state, lays the parts out, installs
// documents (updateState), switches modes, puts the keyboard focus where it
// belongs, runs commands from the command table, and tears the parts down in order.
class MarkdownEditorScreenState : public QWidget, private DocumentFlows::Host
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
    // Paints the frame (tool bar, status row, backgrounds, editor chrome) in these
    // colours, one step of a theme change; the parts keep following the theme.
    void showColors(const ColorScheme &colors);
    bool isDark() const { return m_config.isDark; }
    const ColorScheme &scheme() const { return m_scheme; }
    bool isPreviewMode() const { return m_isPreviewMode; }
    AppWindow *window() const { return m_window; }

    // The parts.
    DocumentSession *session() const { return m_session; }
    SourcePane *sourcePane() const { return m_sourcePane; }
    PreviewPane *previewPane() const { return m_previewPane; }
    WindowSizeMemory *windowSizeMemory() const { return m_windowSizeMemory; }
    ToolbarWidget *toolbar() const { return m_toolbar; }
    StatusBarWidget *statusBar() const { return m_statusBar; }

    // Installs a document: the editor's and the preview's text, the file, the saved
    // baseline, the history, the title and the change monitor.
    QCoro::Task<> updateState(QString text, std::optional<QString> file, bool newFile,
                              HistoryMode history = HistoryMode::Replace,
                              std::optional<QString> savedBaseline = std::nullopt) override;
    void toggleMode();
    // After the next frame: the open find panel's field, else the mode's control.
    void restoreFocus() override;
    // Runs a command as a tool bar button does; answers whether it did anything.
    bool runCommand(Command command);

    // The commands of the document flows.
    QCoro::Task<> openFile();
    // Ctrl+S: completes when the save (not a save-as it hands over to) is done.
    QCoro::Task<> saveFileAsync();
    // Answers whether the document was written.
    QCoro::Task<bool> saveAsFileAsync();
    QCoro::Task<> newFile();
    QCoro::Task<> quitApp();
    // The system asks the application to end (session logout): answers whether it may.
    QCoro::Task<bool> onExitRequested();
    QCoro::Task<> navigateHistory(int direction);
    QCoro::Task<> openPreviewLink(QString href);
    QCoro::Task<> printDocument();

    void showFindDialog();
    void showPreviewFind();
    void showGoToLineDialog();
    void openMarkdownCheatsheet();
    // A transient message at the bottom of the screen.
    void showMessageBar(const QString &message, int milliseconds);
    QString messageBarText() const;
    // A shortcut waits for the release of its trigger key.
    bool hasPendingShortcut() const { return bool(m_pendingCommand); }
    // The progress bar of long work (reading, rendering, printing).
    ProgressStrip *progressStrip() const { return m_progressStrip; }

signals:
    void previewModeChanged(bool isPreviewMode);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildLayout();
    // The progress bar lies along the tool bar's lower edge.
    void placeProgressStrip();
    QWidget *createStatusRow();
    QWidget *createFindPanel();
    // Recomputes tool bar enablement, tool tips, panel visibility and the status row
    // from the fields. Call it after changing any field the chrome shows.
    void refreshChrome() override;
    void setPreviewMode(bool previewMode);
    void closeFindPanel();
    void closePreviewFind();
    // The part of a mode switch that waits for nothing: the stamp, the monitor, the focus.
    void finishModeSwitch();
    void showError(const QString &message, QWidget *returnFocus);

    // Keys: the global handler (before any widget) and commands after a key's release.
    bool handleKeyEvent(QKeyEvent *event);
    void runAfterTriggerKeyReleased(int key, Command command);
    void runPendingCommand();
    void applyFocusAfter(const CommandSpec &spec);

    // DocumentFlows::Host
    QWidget *screenWidget() override { return this; }
    ColorScheme colorScheme() const override { return m_scheme; }
    bool isShown() const override { return isVisible(); }
    QString documentText() override;
    std::optional<double> previewScrollOffset() override;
    QWidget *modeFocusWidget() override;
    QWidget *restoreFocusWidget() override;
    void focusModeControl() override;
    void persistWindowSize() override;
    void scrollPreviewToTop() override;
    void restorePreviewScrollOffset(double offset) override;
    void scrollToAnchor(const QString &anchor) override;
    void reportProgress(ProgressTask task, qint64 done, qint64 total) override;
    void endProgress(ProgressTask task) override;

    // The after-frame step: a queued call that runs after the pending paint.
    template<typename F> void afterNextFrame(F &&step) { QTimer::singleShot(0, this, std::forward<F>(step)); }

    MarkdownEditorScreen m_config;
    ColorScheme m_scheme;
    // What the frame is painted in: the theme's colours, or a step between two.
    ColorScheme m_shownColors;
    AppWindow *m_window;

    bool m_isPreviewMode = true;
    bool m_isFindPanelOpen = false;
    // The search field of whichever find panel is open; set by the panels.
    QPointer<QLineEdit> m_findFocusNode;

    // The parts (children of the screen, but for the key handler).
    DocumentSession *m_session = nullptr;
    ExternalChangeMonitor *m_monitor = nullptr;
    DocumentFlows *m_flows = nullptr;
    WindowSizeMemory *m_windowSizeMemory = nullptr;
    SourcePane *m_sourcePane = nullptr;
    PreviewPane *m_previewPane = nullptr;
    std::unique_ptr<KeyboardHook> m_keyboardHook;
    ToolbarWidget *m_toolbar = nullptr;
    StatusBarWidget *m_statusBar = nullptr;
    SaveIndicator *m_saveIndicator = nullptr;
    MessageBar *m_messageBar = nullptr;
    ProgressStrip *m_progressStrip = nullptr;

    // A command waiting for its trigger key's release.
    std::optional<int> m_pendingKey;
    std::optional<Command> m_pendingCommand;

    // Layout slots.
    QVBoxLayout *m_column = nullptr;
    QWidget *m_documentSlot = nullptr;
    QWidget *m_statusRowSlot = nullptr;
    PreviewFindPanel *m_previewFindPanel = nullptr;
    QWidget *m_findPanel = nullptr;
};

} // namespace quillory
