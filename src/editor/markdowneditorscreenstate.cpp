/*
 * Builds and drives the editor screen's widget. The constructor starts from the welcome text,
 * taken as saved, and lays out a column of tool bar, document area, two find panels and status
 * row. start() then connects the window's resize and focus signals, sets up documents and the key
 * hook, and queues work for after the first frame. refreshChrome derives each pane's visibility
 * and colors from m_isPreviewMode, m_isFindPanelOpen and the scheme, so a change to those fields
 * shows only after it runs. keyPressEvent handles keys no child widget took, by mode.
 */
#include "editor/markdowneditorscreenstate.h"

#include "app/appwindow.h"
#include "app/themeservice.h"
#include "editor/codeeditor.h"
#include "editor/keyboardhook.h"
#include "editor/statusbarwidget.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillory {

// m_markdownText is declared before m_savedBaseline, so it is set first and the welcome text
// starts out equal to the baseline.
MarkdownEditorScreenState::MarkdownEditorScreenState(MarkdownEditorScreen config, AppWindow *window)
    : QWidget(window)
    , m_config(std::move(config))
    , m_scheme(m_config.isDark ? ColorScheme::dark_() : ColorScheme::light())
    , m_window(window)
    , m_markdownText(QString::fromUtf8(kWelcomeText))
    , m_savedBaseline(m_markdownText)
{
    setObjectName(QStringLiteral("screen"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    buildLayout();
}

MarkdownEditorScreenState::~MarkdownEditorScreenState()
{
    // Teardown: timers first, so nothing fires into a half-destroyed screen.
    if (m_windowSizeSaveTimer)
        m_windowSizeSaveTimer->stop();
    stopFileMonitor();
    if (m_controllerChangeDebounce)
        m_controllerChangeDebounce->stop();
    // No more shortcuts into a screen that is going away.
    m_keyboardHook.reset();
}

// Call once after construction: the connections here are not unique, and a second call would also
// replace the key hook.
void MarkdownEditorScreenState::start()
{
    connect(m_window, &AppWindow::resized, this, &MarkdownEditorScreenState::onWindowResize);
    connect(m_window, &AppWindow::focusGained, this, &MarkdownEditorScreenState::onWindowFocus);
    startDocuments();
    m_window->setWindowTitle(QStringLiteral("Quillory"));
    m_keyboardHook =
        std::make_unique<KeyboardHook>([this](QKeyEvent *event) { return handleKeyEvent(event); });

    // Only a first argument ending in ".md", in these very letters.
    if (!m_config.args.isEmpty() && m_config.args.constFirst().endsWith(QLatin1String(".md"))) {
        const QString path = m_config.args.constFirst();
        // The path is captured by copy, and the file opens after the first frame, so the counts
        // and tracked text below are first computed for the welcome text.
        afterNextFrame([this, path] { openCommandLineFile(path); });
    }
    updateDocumentStats();
    commitTrackedText();

    afterNextFrame([this] {
        // Until this runs, lastSavedWindowSize() stays empty.
        m_lastSavedWindowSize = ThemeService::instance().loadWindowSizeNow();
        setFocus(Qt::OtherFocusReason);
    });
}

void MarkdownEditorScreenState::setDark(bool isDark)
{
    m_config.isDark = isDark;
    m_scheme = isDark ? ColorScheme::dark_() : ColorScheme::light();
    m_editor->setDark(isDark);
    refreshChrome();
}

void MarkdownEditorScreenState::buildLayout()
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_toolbarSlot = createToolbar();
    m_documentSlot = new QWidget(this);
    auto *documentLayout = new QVBoxLayout(m_documentSlot);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    documentLayout->setSpacing(0);
    m_previewPane = createPreviewPane();
    m_editorPane = createEditorPane();
    documentLayout->addWidget(m_previewPane);
    documentLayout->addWidget(m_editorPane);
    m_previewFindPanel = createPreviewFindPanel();
    m_findPanel = createFindPanel();
    m_statusRowSlot = createStatusRow();
    m_column->addWidget(m_toolbarSlot);
    // Stretch 1 gives the document area all spare height, while the panels and status row keep
    // their own.
    m_column->addWidget(m_documentSlot, 1);
    m_column->addWidget(m_previewFindPanel);
    m_column->addWidget(m_findPanel);
    m_column->addWidget(m_statusRowSlot);
    refreshChrome();
}

// For example, view mode with the find panel open shows the preview and its find panel, and hides
// the editor, the editor's find panel and the status row.
void MarkdownEditorScreenState::refreshChrome()
{
    setPalette(m_scheme.palette());
    m_previewPane->setVisible(m_isPreviewMode);
    m_editorPane->setVisible(!m_isPreviewMode);
    m_previewFindPanel->setVisible(m_isPreviewMode && m_isFindPanelOpen);
    m_findPanel->setVisible(!m_isPreviewMode && m_isFindPanelOpen);
    m_statusRowSlot->setVisible(!m_isPreviewMode);

    // Tool bar and status row on the surface, in on-surface.
    QPalette chrome = m_scheme.palette();
    chrome.setColor(QPalette::Window, m_scheme.surface);
    chrome.setColor(QPalette::WindowText, m_scheme.onSurface);
    m_toolbar->setPalette(chrome);
    m_toolbar->setInputs(toolbarInputs());
    m_statusRowSlot->setPalette(chrome);
    m_statusBar->setTextColor(m_scheme.onSurface);
    m_saveIndicator->setTextColor(m_scheme.onSurface);
    m_editor->setChromeColors(m_scheme.onSurface, m_scheme.selection());
    m_editorPane->setProperty("outlineColor", m_scheme.outline);
    m_editorPane->update();
}

void MarkdownEditorScreenState::setMarkdownText(const QString &text)
{
    // Same text sends no signal, so listeners see only real changes.
    if (text == m_markdownText)
        return;
    m_markdownText = text;
    emit markdownTextChanged(m_markdownText);
}

void MarkdownEditorScreenState::onWindowResize()
{
    scheduleWindowSizeSave();
}

void MarkdownEditorScreenState::onWindowFocus()
{
    restoreFocus();
}

void MarkdownEditorScreenState::keyPressEvent(QKeyEvent *event)
{
    // Keys no view inside the screen took. Modifiers are not looked at; a held key
    // scrolls once.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const int key = event->key();
    if (!m_isPreviewMode) {
        if (key == Qt::Key_Enter && (event->modifiers() & Qt::KeypadModifier)) {
            insertKeypadLineBreak();
            // The event is ignored after the line break, so the key still goes on to the parent.
            event->ignore();
            return;
        }
        if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            scrollEditorByPage(key == Qt::Key_PageDown ? 1 : -1);
            event->accept();
            return;
        }
    } else {
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            // Up and Down move the preview by 20 in either direction, one step per press since
            // repeats were turned away above.
            scrollPreviewBy(key == Qt::Key_Down ? 20 : -20);
            event->accept();
            return;
        }
        if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
            scrollPreviewByPage(key == Qt::Key_PageDown ? 1 : -1);
            event->accept();
            return;
        }
    }
    // Any other key goes on to the parent widget.
    event->ignore();
}

} // namespace quillory
