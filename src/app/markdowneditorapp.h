#pragma once

#include "app/colorscheme.h"
#include "app/thememode.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace quillory {

class AppWindow;
class MarkdownEditorScreenState;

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
    MarkdownEditorScreenState *screen() const { return m_screen; }

    static ColorScheme lightTheme() { return ColorScheme::light(); }
    static ColorScheme darkTheme() { return ColorScheme::dark_(); }

    // Switches the theme at once and stores it; a failed store is silent.
    void toggleTheme();

signals:
    void themeChanged(bool isDark);

private:
    void applyTheme();

    QStringList m_args;
    ThemeMode m_mode;
    AppWindow *m_window;
    QPointer<MarkdownEditorScreenState> m_screen;
};

} // namespace quillory
