#include "app/markdowneditorapp.h"

#include "app/appwindow.h"
#include "app/themeservice.h"
#include "editor/markdowneditorscreenstate.h"

#include <QApplication>

namespace quillory {

MarkdownEditorApp::MarkdownEditorApp(QStringList args, ThemeMode initialThemeMode, AppWindow *window,
                                     QObject *parent)
    : QObject(parent), m_args(std::move(args)), m_mode(initialThemeMode), m_window(window)
{}

MarkdownEditorApp::~MarkdownEditorApp() = default;

void MarkdownEditorApp::start()
{
    applyTheme();
    auto *screen = new MarkdownEditorScreenState(
        MarkdownEditorScreen{m_args, isDark(), [this] { toggleTheme(); }}, m_window);
    m_screen = screen;
    m_window->setPage(screen);
    screen->start();
}

void MarkdownEditorApp::toggleTheme()
{
    m_mode = m_mode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
    applyTheme();
    if (m_screen)
        m_screen->setDark(isDark());
    emit themeChanged(isDark());
    ThemeService::instance().saveThemeNow(m_mode);
}

void MarkdownEditorApp::applyTheme()
{
    const ColorScheme scheme = ColorScheme::forMode(m_mode);
    QApplication::setPalette(scheme.palette());
}

} // namespace quillory
