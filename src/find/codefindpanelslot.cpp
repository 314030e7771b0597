// SPDX-License-Identifier: MIT
#include "find/codefindpanelslot.h"

#include "find/codefindpanelview.h"

#include <QVBoxLayout>

namespace quillory {

CodeFindPanelSlot::CodeFindPanelSlot(Factory factory, QWidget *parent)
    : QWidget(parent), m_factory(std::move(factory)), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("codeFindPanelSlot"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    QWidget::setVisible(false);
}

void CodeFindPanelSlot::setVisible(bool visible)
{
    if (visible && !m_panel) {
        m_panel = m_factory(this);
        m_layout->addWidget(m_panel);
    }
    QWidget::setVisible(visible);
    if (!visible && m_panel) {
        // The Close button hides the slot from inside the panel's own click: the
        // panel goes once that click has finished.
        CodeFindPanelView *panel = m_panel;
        m_panel = nullptr;
        m_layout->removeWidget(panel);
        panel->hide();
        panel->deleteLater();
    }
}

} // namespace quillory
