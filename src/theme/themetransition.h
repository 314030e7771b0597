// SPDX-License-Identifier: MIT
#pragma once

#include "theme/colorscheme.h"

#include <QObject>

class QVariantAnimation;

namespace quillory {

// The change from one theme's colours to the other's: every role moves in a
// straight line over 200 ms, a frame at a time.
class ThemeTransition : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    explicit ThemeTransition(const ColorScheme &shown, QObject *parent = nullptr);

    // Starts the change to target from the colours shown now: from the middle of an
    // earlier change when one is still running. The first frame, the colours shown
    // now, is reported before this returns.
    void start(const ColorScheme &target);
    bool isRunning() const;

    const ColorScheme &shown() const { return m_shown; }
    const ColorScheme &target() const { return m_to; }

signals:
    // Every frame, the last one exactly the target.
    void frameChanged(const ColorScheme &shown);
    void finished();

private:
    void showFraction(double t);

    QVariantAnimation *m_animation;
    ColorScheme m_from;
    ColorScheme m_to;
    ColorScheme m_shown;
};

} // namespace quillory
