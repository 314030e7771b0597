// SPDX-License-Identifier: MIT
#include "shell/markdowneditorscreenstate.h"

#include "base/detachedtask.h"
#include "base/tracelog.h"
#include "documents/documentsession.h"
#include "documents/externalchangemonitor.h"
#include "editor/codeeditor.h"
#include "editor/scrollanimator.h"
#include "editor/sourcepane.h"
#include "find/codefindpanelslot.h"
#include "find/codefindpanelview.h"
#include "platform/platform.h"
#include "preview/previewfindpanel.h"
#include "preview/previewpane.h"
#include "preview/previewview.h"
#include "shell/commandline.h"
#include "shell/keyboardhook.h"
#include "shell/messagebar.h"
#include "shell/progressstrip.h"
#include "shell/statusbarwidget.h"
#include "shell/toolbarwidget.h"
#include "shell/windowsizememory.h"
#include "text/textops.h"
#include "window/appwindow.h"
#include "window/gotolinedialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace quillory {

// A screen widget that joins a source pane (the editor) and a preview pane to a document session,
// an external change monitor and the document flows, and switches between edit and view modes. Key
// presses come through the KeyboardHook made in start() into handleKeyEvent, which looks the key
// up in the command table; tool bar buttons and keys the screen gets unhandled also end in
// runCommand, which acts on the panes or starts detached tasks and then moves the focus as the
// command's row asks. Two flags, m_isPreviewMode and m_isFindPanelOpen, are the shared state:
// refreshChrome reads them to decide which pane, find panel and status row are shown and what the
// tool bar gets. Construction builds the layout, start() must follow to wire the window and
// install the hook, and the destructor stops timers and drops the hook.
MarkdownEditorScreenState::MarkdownEditorScreenState(MarkdownEditorScreen config, AppWindow *window)
    : QWidget(window)
    , m_config(std::move(config))
    , m_scheme(m_config.isDark ? ColorScheme::darkScheme() : ColorScheme::light())
    , m_shownColors(m_scheme)
    , m_window(window)
{
    setObjectName(QStringLiteral("screen"));
    // In view mode the screen itself holds the focus (see modeFocusWidget), so it needs a focus
    // policy of its own to take it.
    setFocusPolicy(Qt::TabFocus);
    setAutoFillBackground(true);
    m_session = new DocumentSession(this);
    // The baseline is the same welcome text the source pane is built with in buildLayout, so the
    // starting document is compared against itself.
    m_session->setSavedBaseline(QString::fromUtf8(kWelcomeText));
    m_session->fileService().setDialogParent(this);
    // The monitor is handed a way to ask whether the screen is visible instead of a reference to
    // the widget.
    m_monitor = new ExternalChangeMonitor(
        *m_session, [this] { return isVisible(); }, this);
    // The flows get the screen itself; they reach back through the methods grouped at the end of
    // this file.
    m_flows = new DocumentFlows(*this, *m_session, *m_monitor, this);
    m_windowSizeMemory = new WindowSizeMemory(m_window, this);
    // Last, because buildLayout connects to the session and gives the preview a lambda that reads
    // it.
    buildLayout();
}

MarkdownEditorScreenState::~MarkdownEditorScreenState()
{
    // Teardown: timers first, so nothing fires into a half-destroyed screen.
    m_windowSizeMemory->stop();
    m_monitor->stop();
    m_sourcePane->stopTimers();
    // No more shortcuts into a screen that is going away.
    m_keyboardHook.reset();
}

// Called once after construction, when the window is ready to receive the screen's connections.
void MarkdownEditorScreenState::start()
{
    connect(m_window, &AppWindow::resized, m_windowSizeMemory, &WindowSizeMemory::schedule);
    connect(m_window, &AppWindow::focusGained, this, &MarkdownEditorScreenState::restoreFocus);
    m_flows->connectExitRequests(m_window);
    connect(m_window, &AppWindow::fileDropped, this,
            [this](const QString &path) { startDetached(m_flows->openDroppedFile(path)); });
    m_window->setWindowTitle(QStringLiteral("Quillory"));
    // From here on each non-repeated key press and release at the window passes handleKeyEvent
    // before any widget sees it.
    m_keyboardHook =
        std::make_unique<KeyboardHook>([this](QKeyEvent *event) { return handleKeyEvent(event); });

    if (const std::optional<QString> file = CommandLine::fileArgument(m_config.args)) {
        // Copied out so the deferred lambda owns the path after the optional goes out of scope.
        const QString path = *file;
        afterNextFrame([this, path] { startDetached(m_flows->openCommandLineFile(path)); });
    }
    // Shows the counts of the welcome text before any document is opened.
    m_sourcePane->updateDocumentStats();

    afterNextFrame([this] {
        m_windowSizeMemory->loadStoredSize();
        // Focus goes to the screen itself, not to the editor, after the stored size is applied.
        setFocus(Qt::OtherFocusReason);
    });
}

void MarkdownEditorScreenState::setDark(bool isDark)
{
    // Every color is rebuilt from the new scheme, so colors put up by showColors are replaced too.
    m_config.isDark = isDark;
    m_scheme = isDark ? ColorScheme::darkScheme() : ColorScheme::light();
    m_shownColors = m_scheme;
    m_sourcePane->setDark(isDark);
    m_previewPane->setScheme(m_scheme);
    refreshChrome();
}

void MarkdownEditorScreenState::showColors(const ColorScheme &colors)
{
    // Only the painted chrome changes; m_scheme stays, so the message bar and the go-to-line
    // dialog keep using the configured scheme.
    m_shownColors = colors;
    refreshChrome();
}

// ---- Layout

void MarkdownEditorScreenState::buildLayout()
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // Buttons run the same runCommand as keys; the button path drops its return value.
    m_toolbar = new ToolbarWidget([this](Command command) { runCommand(command); }, this);

    m_documentSlot = new QWidget(this);
    auto *documentLayout = new QVBoxLayout(m_documentSlot);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    documentLayout->setSpacing(0);
    // The lambda asks the session each time, so the preview follows later setCurrentFile calls
    // without being told.
    m_previewPane = new PreviewPane(
        m_scheme, [this] { return m_session->currentFile(); }, m_documentSlot);
    // Both panes share the document slot; refreshChrome keeps exactly one of them visible.
    m_sourcePane = new SourcePane(QString::fromUtf8(kWelcomeText), isDark(), m_documentSlot);
    documentLayout->addWidget(m_previewPane);
    documentLayout->addWidget(m_sourcePane);
    // The source pane owns the text; the preview asks it, and keeps only what it renders.
    m_previewPane->setTextSource({[this] { return m_sourcePane->revision(); },
                                  [this] { return m_sourcePane->textForPreview(); },
                                  [this] { m_sourcePane->copyTextForPreview(); }});
    connect(m_sourcePane, &SourcePane::textSettled, this, [this] {
        m_previewPane->pullText();
        // The editor's selection, among others, reaches the tool bar here.
        refreshChrome();
    });
    connect(m_sourcePane, &SourcePane::previewTextReady, m_previewPane, &PreviewPane::setSource);
    // Only the pane that matches the mode is active; setPreviewMode keeps this pairing on every
    // switch.
    m_previewPane->setActive(m_isPreviewMode);
    m_sourcePane->setActive(!m_isPreviewMode);
    // Pulls the welcome text at once rather than waiting for a textSettled signal.
    m_previewPane->pullTextNow();

    connect(m_previewPane, &PreviewPane::hasSelectionChanged, m_toolbar,
            &ToolbarWidget::setHasPreviewSelection);
    // Over the document's top edge, so coming and going moves nothing.
    m_progressStrip = new ProgressStrip(this);
    // Render progress and the flows' work reported through reportProgress share the one strip,
    // told apart by ProgressTask.
    connect(m_previewPane, &PreviewPane::renderProgress, this, [this](qint64 done, qint64 total) {
        m_progressStrip->report(ProgressTask::Render, done, total);
    });
    connect(m_previewPane, &PreviewPane::renderFinished, this,
            [this] { m_progressStrip->end(ProgressTask::Render); });
    connect(m_previewPane, &PreviewPane::linkActivated, this,
            [this](const QString &href) { startDetached(m_flows->openPreviewLink(href)); });
    connect(m_previewPane, &PreviewPane::findCloseRequested, this,
            &MarkdownEditorScreenState::closePreviewFind);
    connect(m_previewPane, &PreviewPane::sourceChanged, this, [this] { refreshChrome(); });
    connect(m_sourcePane, &SourcePane::errorRaised, this,
            [this](const QString &message) { showError(message, m_sourcePane->editor()); });

    // Both find panels exist from the start; refreshChrome shows at most one, and only while the
    // find flag is set.
    m_previewFindPanel = m_previewPane->createFindPanel(this);
    m_findPanel = createFindPanel();
    m_statusRowSlot = createStatusRow();
    // Top to bottom: tool bar, document (the only row that stretches), preview find panel, code
    // find panel, status row.
    m_column->addWidget(m_toolbar);
    m_column->addWidget(m_documentSlot, 1);
    m_column->addWidget(m_previewFindPanel);
    m_column->addWidget(m_findPanel);
    m_column->addWidget(m_statusRowSlot);
    // Last, since it touches every widget made above, the status row included.
    refreshChrome();
}

// Needs m_sourcePane and m_session to exist, as it connects to both.
QWidget *MarkdownEditorScreenState::createStatusRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("statusRow"));
    row->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_statusBar = new StatusBarWidget(row);
    m_saveIndicator = new SaveIndicator(row);
    layout->addWidget(m_statusBar, 1);
    layout->addWidget(m_saveIndicator);

    // Each item follows its own value.
    connect(m_sourcePane, &SourcePane::insertModeChanged, m_statusBar, &StatusBarWidget::setInsertMode);
    connect(m_sourcePane, &SourcePane::capsLockChanged, m_statusBar, &StatusBarWidget::setCapsLock);
    connect(m_sourcePane, &SourcePane::documentStatsChanged, m_statusBar, &StatusBarWidget::setDocumentStats);
    connect(m_sourcePane, &SourcePane::cursorPositionChanged, m_statusBar,
            &StatusBarWidget::setCursorPosition);
    connect(m_session, &DocumentSession::isSavingChanged, m_saveIndicator, &SaveIndicator::setSaving);
    connect(m_session, &DocumentSession::saveMessageChanged, m_saveIndicator, &SaveIndicator::setMessage);
    // The connections carry only later changes, so each item is given its current value once here.
    m_statusBar->setInsertMode(m_sourcePane->insertMode());
    m_statusBar->setCapsLock(m_sourcePane->capsLock());
    m_statusBar->setDocumentStats(m_sourcePane->documentStats());
    m_statusBar->setCursorPosition(m_sourcePane->cursorPosition());
    m_saveIndicator->setSaving(m_session->isSaving());
    m_saveIndicator->setMessage(m_session->saveMessage());
    return row;
}

// The slot calls the factory to build a panel; each build points m_findFocusNode at the new
// panel's field, so restoreFocusWidget finds the latest one.
QWidget *MarkdownEditorScreenState::createFindPanel()
{
    // A fresh panel for each opening, on the editor that is on screen.
    return new CodeFindPanelSlot(
        [this](QWidget *parent) {
            auto *panel = new CodeFindPanelView(
                m_sourcePane->editor(), [this] { closeFindPanel(); }, parent);
            // The change tracking keeps the text anyway: reading it there is cheaper
            // than from the document, and a Replace All need not be read back.
            panel->setTextShare(
                {[this] { return m_sourcePane->editor()->isLoading() ? QString() : m_sourcePane->text(); },
                 [this](const QList<qint64> &starts, qint64 length, const QString &replacement) {
                     // The source pane is told the match starts, length and replacement text of a
                     // Replace All in advance.
                     m_sourcePane->expectReplacement(starts, length, replacement);
                 }});
            m_findFocusNode = panel->findField();
            return panel;
        },
        this);
}

// Derives all visibility and colors from m_isPreviewMode, m_isFindPanelOpen and m_shownColors, so
// it can be called after any change. In edit mode with find open: source pane, code find panel and
// status row; in view mode with find open: preview pane and preview find panel only.
void MarkdownEditorScreenState::refreshChrome()
{
    setPalette(m_shownColors.palette());
    m_previewPane->setVisible(m_isPreviewMode);
    m_sourcePane->setVisible(!m_isPreviewMode);
    m_previewFindPanel->setVisible(m_isPreviewMode && m_isFindPanelOpen);
    m_findPanel->setVisible(!m_isPreviewMode && m_isFindPanelOpen);
    m_statusRowSlot->setVisible(!m_isPreviewMode);

    // Tool bar and status row on the surface, in on-surface.
    QPalette chrome = m_shownColors.palette();
    chrome.setColor(QPalette::Window, m_shownColors.surface);
    chrome.setColor(QPalette::WindowText, m_shownColors.onSurface);
    m_toolbar->setPalette(chrome);
    ToolbarWidget::Inputs in;
    in.isPreviewMode = m_isPreviewMode;
    // In view mode the editor's selection does not count; the preview's own selection is passed
    // separately below.
    in.hasSelection = !m_isPreviewMode && m_sourcePane->hasSelection();
    in.canGoBack = m_session->history().canGoBack();
    in.canGoForward = m_session->history().canGoForward();
    in.hasPreviewSelection = m_previewPane->hasSelection();
    in.isDark = isDark();
    in.foregroundColor = m_shownColors.onSurface;
    m_toolbar->setInputs(in);
    m_statusRowSlot->setPalette(chrome);
    m_statusBar->setTextColor(m_shownColors.onSurface);
    m_saveIndicator->setTextColor(m_shownColors.onSurface);
    m_sourcePane->setChromeColors(m_shownColors.onSurface, m_shownColors.selection(), m_shownColors.outline);
    QColor track = m_shownColors.primary;
    // 60 of 255 makes the track about a quarter opaque behind the full primary color of the bar.
    track.setAlpha(60);
    m_progressStrip->setColors(m_shownColors.primary, track);
    // The strip is not in the layout, so it is placed again under the tool bar's current bottom
    // edge.
    placeProgressStrip();
}

// Changes the flag and which pane is active but not what is shown; callers follow it with
// refreshChrome.
void MarkdownEditorScreenState::setPreviewMode(bool previewMode)
{
    m_isPreviewMode = previewMode;
    m_previewPane->setActive(previewMode);
    m_sourcePane->setActive(!previewMode);
}

// ---- Documents and modes

QCoro::Task<> MarkdownEditorScreenState::updateState(QString text, std::optional<QString> file, bool newFile,
                                                     HistoryMode history,
                                                     std::optional<QString> savedBaseline)
{
    QPointer<MarkdownEditorScreenState> self(this);
    tracelog::mark("document-installed");
    // A push records the outgoing document (text, baseline, preview scroll) before anything below
    // replaces it.
    if (history == HistoryMode::Push)
        m_session->history().capture(m_sourcePane->text(), m_session->savedBaseline(), previewScrollOffset());
    // The editor keeps line feeds only; a baseline in the file's own line breaks
    // would make an untouched CR LF document look edited.
    const QString normalized = textops::normalizeLineBreaks(text);
    // With no baseline given, the normalized text is its own baseline: a file read as "a\r\nb"
    // installs "a\nb" and has baseline "a\nb", so it starts unedited.
    const QString baseline = savedBaseline.value_or(normalized);

    // Selection and find matches belong to the old text and are dropped before the new text is
    // installed.
    m_previewPane->clearSelection();
    m_previewPane->clearFind();
    m_sourcePane->install(normalized);
    // The file first: the preview resolves the new text's images and links against it.
    m_session->setCurrentFile(file);
    // The text as installed, shared with the source pane; the same text (a save)
    // is the same revision and is left alone.
    m_previewPane->pullTextNow();
    m_session->setSavedBaseline(baseline);
    // A new document always opens in edit mode; other loads keep the current mode.
    if (newFile)
        setPreviewMode(false);
    refreshChrome();
    m_sourcePane->noteEditorChange();

    m_session->history().apply(history, file, normalized, baseline, m_session->fileFormat());
    // Again after the history is applied, so the tool bar's back and forward state reflects the
    // updated history.
    refreshChrome();
    m_window->setWindowTitle(file ? QStringLiteral("Quillory - ") + *file : QStringLiteral("Quillory"));
    m_sourcePane->updateCursorPosition();
    m_sourcePane->updateDocumentStats();

    // The stamp is taken for the newly installed file before watching starts again.
    m_monitor->refreshStamp();
    m_monitor->start();
    co_return;
}

// Leaves find in both modes closed, clearing the preview's matches, before switching.
void MarkdownEditorScreenState::toggleMode()
{
    m_previewPane->clearSelection();
    m_previewPane->clearFind();
    m_isFindPanelOpen = false;
    // Shown, the preview asks for the latest text at once, not after the pause; an
    // unchanged text (the same revision) it does not take again (a copy of a 10 MB
    // document is 20 MB more at the moment memory peaks).
    setPreviewMode(!m_isPreviewMode);
    if (m_isPreviewMode)
        m_sourcePane->cancelPreviewCopy();
    refreshChrome();
    // The signal carries the mode just switched to.
    emit previewModeChanged(m_isPreviewMode);
    tracelog::mark(m_isPreviewMode ? "mode-view" : "mode-edit");
    finishModeSwitch();
}

// Focus is set at once and again after the next frame through focusModeControl.
void MarkdownEditorScreenState::finishModeSwitch()
{
    m_monitor->refreshStamp();
    m_monitor->start();
    m_sourcePane->updateCursorPosition();
    // The keyboard moves at once too: keys typed right after the switch, already
    // waiting in the queue, belong to the mode that is shown.
    modeFocusWidget()->setFocus(Qt::OtherFocusReason);
    focusModeControl();
}

// ---- Focus

QWidget *MarkdownEditorScreenState::modeFocusWidget()
{
    // In view mode the screen takes the keys, and its keyPressEvent runs the commands for the keys
    // no view inside took.
    return m_isPreviewMode ? static_cast<QWidget *>(this) : m_sourcePane->editor();
}

void MarkdownEditorScreenState::focusModeControl()
{
    afterNextFrame([this] { modeFocusWidget()->setFocus(Qt::OtherFocusReason); });
}

QWidget *MarkdownEditorScreenState::restoreFocusWidget()
{
    // An open find panel's field wins; the pointer is checked because it may not be set yet.
    if (m_isFindPanelOpen && m_findFocusNode)
        return m_findFocusNode;
    return modeFocusWidget();
}

void MarkdownEditorScreenState::restoreFocus()
{
    afterNextFrame([this] { restoreFocusWidget()->setFocus(Qt::OtherFocusReason); });
}

// Restore and Editor both defer to the next frame; Editor moves focus to the editor even in view
// mode.
void MarkdownEditorScreenState::applyFocusAfter(const CommandSpec &spec)
{
    switch (spec.focus) {
    case CommandSpec::Focus::Own:
        break;
    case CommandSpec::Focus::Restore:
        restoreFocus();
        break;
    case CommandSpec::Focus::Editor:
        afterNextFrame([this] { m_sourcePane->editor()->setFocus(Qt::OtherFocusReason); });
        break;
    }
}

// ---- Commands and keys

bool MarkdownEditorScreenState::runCommand(Command command)
{
    // Lets the focus step be skipped if a command destroyed the screen before returning.
    QPointer<MarkdownEditorScreenState> self(this);
    // Stays true except for Copy in view mode, where it says whether the preview had something to
    // copy; a WhenDone row then lets the key go on.
    bool done = true;
    switch (command) {
    case Command::Back:
        // Detached: runCommand returns once the task has started, so the focus step below runs
        // before the task ends.
        startDetached(navigateHistory(-1));
        break;
    case Command::Forward:
        startDetached(navigateHistory(+1));
        break;
    case Command::New:
        startDetached(newFile());
        break;
    case Command::Open:
        startDetached(openFile());
        break;
    case Command::Save:
        startDetached(saveFileAsync());
        break;
    case Command::SaveAs:
        startDetached(saveAsFileAsync());
        break;
    case Command::Print:
        startDetached(printDocument());
        break;
    case Command::Quit:
        startDetached(quitApp());
        break;
    case Command::Cut:
        m_sourcePane->editor()->cut();
        break;
    case Command::Copy:
        if (m_isPreviewMode)
            done = m_previewPane->copySelection();
        else
            m_sourcePane->editor()->copy();
        break;
    case Command::Paste:
        m_sourcePane->editor()->paste();
        break;
    case Command::Find:
        if (m_isPreviewMode)
            showPreviewFind();
        else
            showFindDialog();
        break;
    case Command::GoToLine:
        showGoToLineDialog();
        break;
    case Command::Cheatsheet:
        openMarkdownCheatsheet();
        break;
    case Command::ToggleTheme:
        if (m_config.onToggleTheme)
            m_config.onToggleTheme();
        break;
    case Command::About:
        m_flows->showAbout();
        break;
    case Command::ToggleMode:
        toggleMode();
        break;
    case Command::CapsLock:
        m_sourcePane->setCapsLock(!m_sourcePane->capsLock());
        break;
    case Command::InsertMode:
        m_sourcePane->setInsertMode(!m_sourcePane->insertMode());
        break;
    case Command::LineUp:
    case Command::LineDown:
        // Scrolls the preview by one nominal line whichever mode is shown.
        m_previewPane->scrollBy(command == Command::LineDown ? kNominalLineHeight : -kNominalLineHeight);
        break;
    case Command::PageUp:
    case Command::PageDown:
        // Pages whichever pane is shown, +1 down, -1 up.
        if (m_isPreviewMode)
            m_previewPane->scrollByPage(command == Command::PageDown ? 1 : -1);
        else
            m_sourcePane->scrollByPage(command == Command::PageDown ? 1 : -1);
        break;
    case Command::KeypadLineBreak:
        m_sourcePane->insertKeypadLineBreak();
        break;
    }
    if (self && done)
        applyFocusAfter(Commands::spec(command));
    return done;
}

// The key hook's handler: returning true stops the event before any widget sees it.
bool MarkdownEditorScreenState::handleKeyEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat())
        return false;
    if (event->type() == QEvent::KeyRelease) {
        // Only the trigger key's own release runs the waiting command: another
        // key's release says nothing about it (the held set may even have been
        // emptied meanwhile, while the application was briefly inactive).
        if (m_pendingKey && event->key() == *m_pendingKey)
            runPendingCommand();
        // Releases always go on, whether or not they ran a waiting command.
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;

    // Modifiers come from the keys held down, not from the event's flags.
    const CommandSpec *spec = Commands::forKey(
        CommandSpec::Stage::Global, event->key(), m_keyboardHook->isHeld(Qt::Key_Control),
        m_keyboardHook->isHeld(Qt::Key_Shift), event->modifiers() & Qt::KeypadModifier, m_isPreviewMode);
    if (!spec)
        return false;
    // A dialog of ours or of Qt (file, print) has the keyboard: its keys are its
    // own, and nothing runs behind it. The caps-lock mirror still follows the key.
    if (QApplication::activeModalWidget() && spec->command != Command::CapsLock)
        return false;
    // Swallowed, so the key neither runs the command nor reaches the document behind the panel.
    if (spec->keyIdleWhileFindOpen && m_isFindPanelOpen)
        return true;
    // The press is consumed now and the command runs when this same key's release arrives.
    if (spec->waitForRelease) {
        runAfterTriggerKeyReleased(event->key(), spec->command);
        return true;
    }
    const bool done = runCommand(spec->command);
    // WhenDone passes the key on when the command had nothing to do, e.g. Copy in view mode with
    // no selection.
    switch (spec->consumes) {
    case CommandSpec::Consumes::Always:
        return true;
    case CommandSpec::Consumes::WhenDone:
        return done;
    case CommandSpec::Consumes::Never:
        return false;
    }
    return true;
}

void MarkdownEditorScreenState::runAfterTriggerKeyReleased(int key, Command command)
{
    // The command already waiting wins; a second one is dropped, not queued.
    if (m_pendingCommand)
        return;
    m_pendingKey = key;
    m_pendingCommand = command;
}

// Both fields are cleared before deferring, so a new trigger can register while this one waits for
// the frame.
void MarkdownEditorScreenState::runPendingCommand()
{
    Q_ASSERT(m_pendingCommand);
    const Command command = *std::exchange(m_pendingCommand, std::nullopt);
    m_pendingKey.reset();
    // After the key-up has been handled in full; never into a torn-down screen.
    // (The key hook passes on no release that was half of a repeat.)
    afterNextFrame([this, command] { runCommand(command); });
}

// Receives keys at the Unhandled stage, with neither Control nor Shift passed as held.
void MarkdownEditorScreenState::keyPressEvent(QKeyEvent *event)
{
    // Keys no view inside the screen took. A key that reached a text field is the
    // field's even when it let it pass (Enter, the arrows): it runs nothing here.
    // A held key acts once.
    const bool fromTextField = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    const CommandSpec *spec =
        event->isAutoRepeat() || fromTextField
            ? nullptr
            : Commands::forKey(CommandSpec::Stage::Unhandled, event->key(), false, false,
                               event->modifiers() & Qt::KeypadModifier, m_isPreviewMode);
    if (!spec) {
        event->ignore();
        return;
    }
    runCommand(spec->command);
    // An ignored event goes on to the parent widget.
    event->setAccepted(spec->consumes != CommandSpec::Consumes::Never);
}

// ---- Find panels

void MarkdownEditorScreenState::showFindDialog()
{
    // Edit mode only; view mode uses showPreviewFind.
    if (m_isPreviewMode)
        return;
    m_isFindPanelOpen = true;
    refreshChrome();
    // With the flag set, restoreFocus picks the find field.
    restoreFocus();
}

void MarkdownEditorScreenState::closeFindPanel()
{
    m_isFindPanelOpen = false;
    refreshChrome();
    focusModeControl();
}

void MarkdownEditorScreenState::showPreviewFind()
{
    if (!m_isPreviewMode)
        return;
    // Each opening starts with an empty field.
    if (!m_isFindPanelOpen)
        m_previewPane->resetFind();
    m_isFindPanelOpen = true;
    // Now the preview's field; building a code find panel points it back at that panel's field.
    m_findFocusNode = m_previewFindPanel->searchField();
    refreshChrome();
    restoreFocus();
}

void MarkdownEditorScreenState::closePreviewFind()
{
    m_isFindPanelOpen = false;
    // Unlike closeFindPanel, this also clears the preview's find.
    m_previewPane->clearFind();
    refreshChrome();
    focusModeControl();
}

// ---- Go to line, messages, errors

void MarkdownEditorScreenState::showGoToLineDialog()
{
    if (m_isPreviewMode)
        return;
    // Each callback checks the screen still exists before reaching its members.
    QPointer<MarkdownEditorScreenState> self(this);
    auto *dialog = new GoToLineDialog({[self](qint64 line) {
                                           if (self)
                                               self->m_sourcePane->goToLine(line);
                                       },
                                       [self](const QString &message) {
                                           if (self)
                                               self->showMessageBar(message, 4000);
                                       },
                                       m_sourcePane->editor()},
                                      this, m_scheme);
    dialog->present();
    // Typing goes into the number field, not into the document behind the dialog.
    dialog->field()->setFocus(Qt::OtherFocusReason);
}

// Made on first use and reused for every later message.
void MarkdownEditorScreenState::showMessageBar(const QString &message, int milliseconds)
{
    if (!m_messageBar)
        m_messageBar = new MessageBar(this);
    m_messageBar->showMessage(message, milliseconds, m_scheme);
}

QString MarkdownEditorScreenState::messageBarText() const
{
    // Empty when no message bar was ever made.
    return m_messageBar ? m_messageBar->shownText() : QString();
}

void MarkdownEditorScreenState::showError(const QString &message, QWidget *returnFocus)
{
    m_flows->showError(message, returnFocus);
}

void MarkdownEditorScreenState::openMarkdownCheatsheet()
{
    // The address comes from the build's QUILLORY_CHEATSHEET_URL; a failed open shows an error
    // that returns focus to the screen.
    if (!Platform::instance().openUrl(QUrl(QStringLiteral(QUILLORY_CHEATSHEET_URL))))
        showError(QStringLiteral("Sorry, unable to open the Markdown Cheatsheet in your browser."), this);
}

// ---- What the document flows reach through the screen

std::optional<double> MarkdownEditorScreenState::previewScrollOffset()
{
    // No value when the preview has no scroll bar.
    if (QScrollBar *bar = m_previewPane->scrollBar())
        return bar->value();
    return std::nullopt;
}

void MarkdownEditorScreenState::persistWindowSize()
{
    m_windowSizeMemory->persistIfChanged();
}

void MarkdownEditorScreenState::scrollPreviewToTop()
{
    m_previewPane->scrollToTop();
}

void MarkdownEditorScreenState::restorePreviewScrollOffset(double offset)
{
    m_previewPane->restoreScrollOffset(offset);
}

void MarkdownEditorScreenState::scrollToAnchor(const QString &anchor)
{
    m_previewPane->scrollToAnchor(anchor);
}

// Shares the strip with the preview's render progress, told apart by task.
void MarkdownEditorScreenState::reportProgress(ProgressTask task, qint64 done, qint64 total)
{
    m_progressStrip->report(task, done, total);
}

void MarkdownEditorScreenState::endProgress(ProgressTask task)
{
    m_progressStrip->end(task);
}

void MarkdownEditorScreenState::placeProgressStrip()
{
    // QRect::bottom() is top plus height minus one, so +1 is the first row below the tool bar: a
    // bar at y 0 and 40 high gives a strip at y 40, full width, kHeight tall.
    m_progressStrip->setGeometry(0, m_toolbar->geometry().bottom() + 1, width(), ProgressStrip::kHeight);
}

void MarkdownEditorScreenState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The strip is outside the layout and must follow the new width by hand.
    placeProgressStrip();
}

// ---- Forwards to the parts

QString MarkdownEditorScreenState::documentText()
{
    return m_sourcePane->text();
}

QCoro::Task<> MarkdownEditorScreenState::openFile()
{
    return m_flows->openFile();
}

QCoro::Task<> MarkdownEditorScreenState::saveFileAsync()
{
    // Awaited so the save's bool result is dropped and the task fits Task<>.
    co_await m_flows->save(DocumentFlows::SaveMode::Save);
}

QCoro::Task<bool> MarkdownEditorScreenState::saveAsFileAsync()
{
    // Unlike saveFileAsync, passes on the save's bool result to the caller.
    return m_flows->save(DocumentFlows::SaveMode::SaveAs);
}

QCoro::Task<> MarkdownEditorScreenState::newFile()
{
    return m_flows->newFile();
}

QCoro::Task<> MarkdownEditorScreenState::quitApp()
{
    // Awaited for the same reason as saveFileAsync: the leave result is not passed on.
    co_await m_flows->leave(DocumentFlows::LeaveRoad::Quit);
}

QCoro::Task<bool> MarkdownEditorScreenState::onExitRequested()
{
    // The result of the leave flow is returned to whoever asked to exit.
    return m_flows->leave(DocumentFlows::LeaveRoad::SystemExit);
}

QCoro::Task<> MarkdownEditorScreenState::navigateHistory(int direction)
{
    return m_flows->navigateHistory(direction);
}

QCoro::Task<> MarkdownEditorScreenState::openPreviewLink(QString href)
{
    return m_flows->openPreviewLink(std::move(href));
}

QCoro::Task<> MarkdownEditorScreenState::printDocument()
{
    return m_flows->printDocument();
}

} // namespace quillory
