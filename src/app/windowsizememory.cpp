/*
 * Saves the window's size a set delay after the last call to schedule, since each call restarts
 * the single-shot timer and a burst of calls writes once. The timer runs persistIfChanged, which
 * skips maximized or full-screen windows and sizes that round to the last one saved. That last
 * size is a cached copy, read from the settings file by loadStoredSize or on first use.
 */
#include "app/windowsizememory.h"

#include "app/appwindow.h"
#include "app/themeservice.h"

#include <QTimer>

#include <cmath>

namespace quillory {

WindowSizeMemory::WindowSizeMemory(AppWindow *window, QObject *parent)
    : QObject(parent), m_window(window), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kDelayMs);
    connect(m_timer, &QTimer::timeout, this, &WindowSizeMemory::persistIfChanged);
}

void WindowSizeMemory::loadStoredSize()
{
    m_lastSaved = ThemeService::instance().loadWindowSizeNow();
}

void WindowSizeMemory::schedule()
{
    m_timer->start(); // restarts a pending delay
}

void WindowSizeMemory::stop()
{
    m_timer->stop();
}

void WindowSizeMemory::persistIfChanged()
{
    if (m_window->isMaximizedOrFullScreen())
        return;
    // std::round rounds halves away from zero.
    const QSizeF size(std::round(double(m_window->width())), std::round(double(m_window->height())));
    if (!m_lastSaved)
        m_lastSaved = ThemeService::instance().loadWindowSizeNow();
    if (m_lastSaved) {
        // Both sides are rounded, so a stored width of 800.4 and a window 800 wide count as equal
        // and nothing is written.
        const QSizeF reference(std::round(m_lastSaved->width()), std::round(m_lastSaved->height()));
        if (reference == size)
            return;
    }
    m_lastSaved = size;
    ThemeService::instance().saveWindowSizeNow(size);
}

} // namespace quillory
