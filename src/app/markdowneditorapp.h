// SPDX-License-Identifier: MIT
#pragma once

#include "theme/colorscheme.h"
#include "theme/thememode.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace quillory {

class AppWindow;
class MarkdownEditorScreenState;
class ThemeTransition;

// The root object: owns the theme mode, applies the light or dark theme to the
// application and hosts the editor screen as the window's only page.
class MarkdownEditorApp : public QObject
{
    Q_OBJECT
public:
    MarkdownEditorApp(QStringList args, ThemeMode initialThemeMode, AppWindow *window,
                      QObject *parent = nullptr);
    ~MarkdownEditorApp() override;

    // Creates the screen and shows the current theme.
    void start();

    ThemeMode mode() const { return m_mode; }
    bool isDark() const { return m_mode == ThemeMode::Dark; }
    const QStringList &args() const { return m_args; }
    MarkdownEditorScreenState *screen() const;

    static ColorScheme lightTheme() { return ColorScheme::light(); }
    static ColorScheme darkTheme() { return ColorScheme::darkScheme(); }

    // Switches the theme and stores it; a failed store is silent. The mode and
    // everything that follows it change at once, the colours over 200 ms.
    void toggleTheme();
    ThemeTransition *themeTransition() const { return m_transition; }

signals:
    void themeChanged(bool isDark);

private:
    void showColors(const ColorScheme &colors);

    QStringList m_args;
    ThemeMode m_mode;
    AppWindow *m_window;
    ThemeTransition *m_transition;
    QPointer<MarkdownEditorScreenState> m_screen;
};

} // namespace quillory
