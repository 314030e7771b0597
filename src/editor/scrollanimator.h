// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

class QPropertyAnimation;
class QScrollBar;

namespace quillory {

// The source editor's nominal line height: turns line counts into scroll offsets
// and page sizes.
inline constexpr double kNominalLineHeight = 20.0;

// Moves a scroll bar to a new value over 300 ms with the usual ease-in-out
// (cubic-bezier(0.42, 0, 0.58, 1)). A new target replaces a running move.
class ScrollAnimator : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 300;

    explicit ScrollAnimator(QObject *parent = nullptr);

    void scrollTo(QScrollBar *bar, int value);
    void stop();
    bool isRunning() const;

private:
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace quillory
