// SPDX-License-Identifier: MIT
#include "app/markdowneditorapp.h"

#include "shell/markdowneditorscreenstate.h"
#include "theme/themeservice.h"
#include "theme/themetransition.h"
#include "window/appwindow.h"

#include <QApplication>

namespace quillory {

// The transition starts at the initial mode's colours. Its frames go to showColors, which sets the
// application palette and, once a screen exists, the screen's colours.
MarkdownEditorApp::MarkdownEditorApp(QStringList args, ThemeMode initialThemeMode, AppWindow *window,
                                     QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
    , m_mode(initialThemeMode)
    , m_window(window)
    , m_transition(new ThemeTransition(ColorScheme::forMode(initialThemeMode), this))
{
    connect(m_transition, &ThemeTransition::frameChanged, this, &MarkdownEditorApp::showColors);
}

MarkdownEditorScreenState *MarkdownEditorApp::screen() const
{
    return m_screen;
}

MarkdownEditorApp::~MarkdownEditorApp() = default;

void MarkdownEditorApp::start()
{
    // This runs before the screen exists, so only the application palette is set here. The screen
    // takes its dark flag from isDark() when it is created.
    showColors(m_transition->shown());
    auto *screen = new MarkdownEditorScreenState(
        MarkdownEditorScreen{m_args, isDark(), [this] { toggleTheme(); }}, m_window);
    m_screen = screen;
    m_window->setPage(screen);
    screen->start();
}

void MarkdownEditorApp::toggleTheme()
{
    m_mode = m_mode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
    // m_screen is a QPointer, so a screen that has been deleted is skipped.
    if (m_screen)
        m_screen->setDark(isDark());
    // The transition's first step puts back the colours shown until now before
    // anything is painted, so the new theme's colours set above never flash.
    m_transition->start(ColorScheme::forMode(m_mode));
    // The signal and the stored mode change at once, not when the colour transition ends.
    emit themeChanged(isDark());
    ThemeService::instance().saveThemeNow(m_mode);
}

void MarkdownEditorApp::showColors(const ColorScheme &colors)
{
    QApplication::setPalette(colors.palette());
    if (m_screen)
        m_screen->showColors(colors);
}

} // namespace quillory
