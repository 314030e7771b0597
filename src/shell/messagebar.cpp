// SPDX-License-Identifier: MIT
#include "shell/messagebar.h"

#include "theme/colorscheme.h"

#include <QTimer>

#include <algorithm>

namespace quillory {

// The timer belongs to the label and hides it on timeout. Because it is single-shot and restarted
// by each showMessage, a new message extends the display time instead of being cut short by an
// earlier countdown.
MessageBar::MessageBar(QWidget *parent) : QLabel(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("messageBar"));
    setContentsMargins(16, 12, 16, 12);
    hide();
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
}

void MessageBar::showMessage(const QString &message, int milliseconds, const ColorScheme &scheme)
{
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 4px; }")
                      .arg(scheme.onSurface.name(), scheme.surface.name()));
    setText(message);
    adjustSize();
    const int parentWidth = parentWidget()->width();
    // The bar is at least 320 px wide, or the text's natural width if wider, but never closer than
    // 16 px to either side of the parent. For example, with an 800 px parent and 200 px of text
    // the bar is 320 wide at x = 240, and 16 px above the parent's bottom.
    const int barWidth = std::min(parentWidth - 32, std::max(width(), 320));
    setGeometry((parentWidth - barWidth) / 2, parentWidget()->height() - height() - 16, barWidth, height());
    show();
    raise();
    m_timer->start(milliseconds);
}

QString MessageBar::shownText() const
{
    // The label keeps its last text after the timer hides it, so a hidden bar must report empty
    // explicitly.
    return isHidden() ? QString() : text();
}

} // namespace quillory
