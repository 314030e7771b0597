// The tool bar and the status row of the screen.
#include "editor/markdowneditorscreenstate.h"

#include "editor/codeeditor.h"
#include "editor/statusbarwidget.h"

#include <QHBoxLayout>

namespace quillory {

QWidget *MarkdownEditorScreenState::createToolbar()
{
    QPointer<MarkdownEditorScreenState> self(this);
    // Focus is given back to the editor after the next frame rather than at once; cut, copy and
    // paste call this after acting on the editor.
    auto editorFocus = [this] { afterNextFrame([this] { m_editor->setFocus(Qt::OtherFocusReason); }); };
    ToolbarWidget::Actions actions;
    // Each action only forwards to a screen method; the tasks that the coroutine commands return
    // are not awaited here.
    actions.onBack = [this] { navigateHistory(-1); };
    actions.onForward = [this] { navigateHistory(+1); };
    actions.onNew = [this] { newFile(); };
    actions.onOpen = [this] { openFile(); };
    actions.onSave = [this] { saveFile(); };
    actions.onSaveAs = [this] { saveAsFile(); };
    actions.onPrint = [this] { printDocument(); };
    actions.onQuit = [this] { quitApp(); };
    actions.onCut = [this, editorFocus] {
        m_editor->cut();
        editorFocus();
    };
    actions.onCopy = [this, editorFocus] {
        m_editor->copy();
        editorFocus();
    };
    actions.onPaste = [this, editorFocus] {
        m_editor->paste();
        editorFocus();
    };
    actions.onCopyPreview = [this] {
        copyPreviewSelection();
        restoreFocus();
    };
    // Find follows the mode: the preview has its own search, and the editor has the find dialog.
    actions.onFind = [this] {
        if (m_isPreviewMode)
            showPreviewFind();
        else
            showFindDialog();
    };
    actions.onGoToLine = [this] { showGoToLineDialog(); };
    actions.onCheatsheet = [this] { openMarkdownCheatsheet(); };
    actions.onAbout = [this] { showAboutDialog(); };
    actions.onToggleMode = [this] { toggleMode(); };
    // The theme is owned elsewhere: without a callback in the configuration, the toggle does
    // nothing.
    actions.onToggleTheme = [this] {
        if (m_config.onToggleTheme)
            m_config.onToggleTheme();
    };
    m_toolbar = new ToolbarWidget(std::move(actions), this);
    // Later changes of the preview selection reach the toolbar through this signal.
    connect(this, &MarkdownEditorScreenState::hasPreviewSelectionChanged, m_toolbar,
            &ToolbarWidget::setHasPreviewSelection);
    return m_toolbar;
}

QWidget *MarkdownEditorScreenState::createStatusRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("statusRow"));
    row->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The status bar takes all the spare width (stretch 1); the save indicator keeps its own width
    // at the right end.
    m_statusBar = new StatusBarWidget(row);
    m_saveIndicator = new SaveIndicator(row);
    layout->addWidget(m_statusBar, 1);
    layout->addWidget(m_saveIndicator);

    // Each item follows its own value.
    connect(this, &MarkdownEditorScreenState::insertModeChanged, m_statusBar,
            &StatusBarWidget::setInsertMode);
    connect(this, &MarkdownEditorScreenState::capsLockChanged, m_statusBar, &StatusBarWidget::setCapsLock);
    connect(this, &MarkdownEditorScreenState::documentStatsChanged, m_statusBar,
            &StatusBarWidget::setDocumentStats);
    connect(this, &MarkdownEditorScreenState::cursorPositionChanged, m_statusBar,
            &StatusBarWidget::setCursorPosition);
    connect(this, &MarkdownEditorScreenState::isSavingChanged, m_saveIndicator, &SaveIndicator::setSaving);
    connect(this, &MarkdownEditorScreenState::saveMessageChanged, m_saveIndicator,
            &SaveIndicator::setMessage);
    // The connections above carry only later changes, so each item is given its current value once
    // here; without this, it would show its default until the value next changed.
    m_statusBar->setInsertMode(m_insertMode);
    m_statusBar->setCapsLock(m_capsLock);
    m_statusBar->setDocumentStats(m_documentStats);
    m_statusBar->setCursorPosition(m_cursorPosition);
    m_saveIndicator->setSaving(isSaving());
    m_saveIndicator->setMessage(saveMessage());
    return row;
}

bool MarkdownEditorScreenState::editorHasSelection() const
{
    // Preview mode never counts as having a selection, and a null editor gives false.
    return !m_isPreviewMode && m_editor && m_editor->textCursor().hasSelection();
}

ToolbarWidget::Inputs MarkdownEditorScreenState::toolbarInputs() const
{
    // A snapshot of the state the toolbar shows, gathered fresh on each call; the selection flag
    // goes through editorHasSelection, so it is false in preview mode.
    ToolbarWidget::Inputs in;
    in.isPreviewMode = m_isPreviewMode;
    in.hasSelection = editorHasSelection();
    in.canGoBack = canGoBack();
    in.canGoForward = canGoForward();
    in.hasPreviewSelection = hasPreviewSelection();
    in.isDark = isDark();
    in.foregroundColor = m_scheme.onSurface;
    return in;
}

} // namespace quillory
