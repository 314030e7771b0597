// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSize>
#include <QSizeF>

#include <optional>

class QTimer;

namespace quillory {

class AppWindow;

// Remembers the window's size in the settings: one write 400 ms after the user
// stops resizing, only for a normal window (not maximised or full screen), and
// only when the size really changed.
class WindowSizeMemory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDelayMs = 400;
    static constexpr QSize kDefaultSize{1024, 576};
    static constexpr QSize kMinimumSize{320, 240};

    // The size the window opens at: the stored size (the default when there is
    // none) kept within the available screen area and, where that leaves room,
    // no smaller than kMinimumSize.
    static QSize openingSize(std::optional<QSizeF> stored, QSize available);

    explicit WindowSizeMemory(AppWindow *window, QObject *parent = nullptr);

    // Reads the stored size once the window is up (the size it was opened with).
    // A stored size the window could not take counts as the size it opened at.
    void loadStoredSize();
    // (Re)starts the 400 ms delay.
    void schedule();
    void stop();
    // Stores the window size when it should be stored. Synchronous: the settings
    // store writes without yielding.
    void persistIfChanged();
    std::optional<QSizeF> lastSaved() const { return m_lastSaved; }

private:
    std::optional<QSizeF> readStoredSize() const;

    AppWindow *m_window;
    QTimer *m_timer;
    std::optional<QSizeF> m_lastSaved;
};

} // namespace quillory
