// SPDX-License-Identifier: MIT
#include "theme/themetransition.h"

#include <QVariantAnimation>

namespace quillory {

// All three schemes start as the one already shown, so the first start() fades from what is on
// screen.
ThemeTransition::ThemeTransition(const ColorScheme &shown, QObject *parent)
    : QObject(parent), m_animation(new QVariantAnimation(this)), m_from(shown), m_to(shown), m_shown(shown)
{
    // The animated value is used directly as t for ColorScheme::interpolated, rising evenly from 0
    // to 1.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kDurationMs);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { showFraction(value.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // The last tick may land a hair short of the end.
        if (!(m_shown == m_to))
            showFraction(1.0);
        emit finished();
    });
}

void ThemeTransition::start(const ColorScheme &target)
{
    m_animation->stop();
    // Starting from m_shown rather than the old target means a start during a running fade
    // continues from the colours on screen, without a jump.
    m_from = m_shown;
    m_to = target;
    showFraction(0.0);
    m_animation->start();
}

bool ThemeTransition::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ThemeTransition::showFraction(double t)
{
    // At the end the target itself is shown, free of the rounding that mixed() applies.
    m_shown = t >= 1.0 ? m_to : ColorScheme::interpolated(m_from, m_to, t);
    emit frameChanged(m_shown);
}

} // namespace quillory
