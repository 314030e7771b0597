// The screen's window-size memory: one settings write 400 ms after the user stops
// resizing, only for a normal window, and only when the size really changed.
#include "app/appwindow.h"
#include "app/themeservice.h"
#include "editor/markdowneditorscreenstate.h"

#include <cmath>

namespace quillory {

void MarkdownEditorScreenState::scheduleWindowSizeSave()
{
    if (!m_windowSizeSaveTimer) {
        m_windowSizeSaveTimer = new QTimer(this);
        m_windowSizeSaveTimer->setSingleShot(true);
        m_windowSizeSaveTimer->setInterval(400);
        connect(m_windowSizeSaveTimer, &QTimer::timeout, this,
                &MarkdownEditorScreenState::persistWindowSizeIfChanged);
    }
    m_windowSizeSaveTimer->start(); // restarts a pending delay
}

void MarkdownEditorScreenState::persistWindowSizeIfChanged()
{
    if (m_window->isMaximized() || m_window->isFullScreen())
        return;
    // std::round rounds halves away from zero.
    const QSizeF size(std::round(double(m_window->width())), std::round(double(m_window->height())));
    if (!m_lastSavedWindowSize)
        m_lastSavedWindowSize = ThemeService::instance().loadWindowSizeNow();
    if (m_lastSavedWindowSize) {
        const QSizeF reference(std::round(m_lastSavedWindowSize->width()),
                               std::round(m_lastSavedWindowSize->height()));
        if (reference == size)
            return;
    }
    m_lastSavedWindowSize = size;
    ThemeService::instance().saveWindowSizeNow(size);
}

} // namespace quillory
