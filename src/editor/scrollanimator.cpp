// SPDX-License-Identifier: MIT
#include "editor/scrollanimator.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace quillory {

ScrollAnimator::ScrollAnimator(QObject *parent) : QObject(parent)
{}

// Each call starts again from the bar's current value, so a new target given mid-move carries on
// from wherever the bar has reached. The animation object is kept and reused while it belongs to
// the same bar.
void ScrollAnimator::scrollTo(QScrollBar *bar, int value)
{
    if (m_animation)
        m_animation->stop();
    // m_animation is a QPointer, so it reads as null once the bar has gone and taken its child
    // animation with it. A fresh animation is then built for the next bar.
    if (!m_animation || m_animation->targetObject() != bar) {
        delete m_animation;
        // A child of the bar: it goes when the bar goes.
        m_animation = new QPropertyAnimation(bar, "value", bar);
        QEasingCurve easeInOut(QEasingCurve::BezierSpline);
        // The first two points are the controls and (1, 1) is the end, giving the ease-in-out
        // curve.
        easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        m_animation->setEasingCurve(easeInOut);
        m_animation->setDuration(kDurationMs);
    }
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(value);
    m_animation->start();
}

void ScrollAnimator::stop()
{
    if (m_animation)
        m_animation->stop();
}

// This is false before the first scrollTo, after stop, and once the bar has deleted the animation.
bool ScrollAnimator::isRunning() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

} // namespace quillory
