// SPDX-License-Identifier: MIT
#include "shell/windowsizememory.h"

#include "theme/themeservice.h"
#include "window/appwindow.h"

#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillory {

WindowSizeMemory::WindowSizeMemory(AppWindow *window, QObject *parent)
    : QObject(parent), m_window(window), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kDelayMs);
    connect(m_timer, &QTimer::timeout, this, &WindowSizeMemory::persistIfChanged);
}

QSize WindowSizeMemory::openingSize(std::optional<QSizeF> stored, QSize available)
{
    const QSizeF wanted = stored.value_or(QSizeF(kDefaultSize));
    // Clamped before rounding: a stored 1e308 does not fit in an int.
    auto fit = [](double length, int minimum, int room) {
        const double upper = room > 0 ? double(room) : double(std::numeric_limits<int>::max());
        return int(std::round(std::clamp(length, std::min(double(minimum), upper), upper)));
    };
    return {fit(wanted.width(), kMinimumSize.width(), available.width()),
            fit(wanted.height(), kMinimumSize.height(), available.height())};
}

std::optional<QSizeF> WindowSizeMemory::readStoredSize() const
{
    const std::optional<QSizeF> stored = ThemeService::instance().loadWindowSizeNow();
    if (!stored)
        return stored;
    // A size the screen could not hold was clamped when the window opened. The
    // settings keep it until the user resizes the window, so the clamped size is
    // the reference: opening at it is no change worth writing.
    const QScreen *screen = m_window->screen();
    const QSize opened = openingSize(stored, screen ? screen->availableGeometry().size() : QSize());
    const QSizeF rounded(std::round(stored->width()), std::round(stored->height()));
    return QSizeF(opened) == rounded ? stored : std::optional<QSizeF>(QSizeF(opened));
}

void WindowSizeMemory::loadStoredSize()
{
    m_lastSaved = readStoredSize();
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
        m_lastSaved = readStoredSize();
    if (m_lastSaved) {
        const QSizeF reference(std::round(m_lastSaved->width()), std::round(m_lastSaved->height()));
        if (reference == size)
            return;
    }
    m_lastSaved = size;
    ThemeService::instance().saveWindowSizeNow(size);
}

} // namespace quillory
