#include "editor/markdowneditorscreenstate.h"

#include "app/appwindow.h"
#include "app/themeservice.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace quillory {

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
}

void MarkdownEditorScreenState::start()
{
    connect(m_window, &AppWindow::resized, this, &MarkdownEditorScreenState::onWindowResize);
    connect(m_window, &AppWindow::focusGained, this, &MarkdownEditorScreenState::onWindowFocus);
    startDocuments();
    m_window->setWindowTitle(QStringLiteral("Quillory"));

    afterNextFrame([this] {
        m_lastSavedWindowSize = ThemeService::instance().loadWindowSizeNow();
        setFocus(Qt::OtherFocusReason);
    });
}

void MarkdownEditorScreenState::setDark(bool isDark)
{
    m_config.isDark = isDark;
    m_scheme = isDark ? ColorScheme::dark_() : ColorScheme::light();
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
    m_column->addWidget(m_documentSlot, 1);
    m_column->addWidget(m_previewFindPanel);
    m_column->addWidget(m_findPanel);
    m_column->addWidget(m_statusRowSlot);
    refreshChrome();
}

void MarkdownEditorScreenState::refreshChrome()
{
    setPalette(m_scheme.palette());
    m_previewPane->setVisible(m_isPreviewMode);
    m_editorPane->setVisible(!m_isPreviewMode);
    m_previewFindPanel->setVisible(m_isPreviewMode && m_isFindPanelOpen);
    m_findPanel->setVisible(!m_isPreviewMode && m_isFindPanelOpen);
    m_statusRowSlot->setVisible(!m_isPreviewMode);
}

void MarkdownEditorScreenState::setMarkdownText(const QString &text)
{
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
{}

void MarkdownEditorScreenState::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
}

} // namespace quillory
