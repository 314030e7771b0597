/*
 * Hosts one page in a vertical layout with no margins or spacing, and turns window events into
 * signals. A close is ignored and only reported, and focusGained fires only when an activation
 * change leaves the window active.
 */
#include "app/appwindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace quillory {

AppWindow::AppWindow(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void AppWindow::setPage(QWidget *page)
{
    // The old page is deleted on a later event-loop turn, so code still running inside it is not
    // destroyed mid-call.
    if (m_page)
        m_page->deleteLater();
    m_page = page;
    layout()->addWidget(page);
}

void AppWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    emit closeRequested();
}

void AppWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

void AppWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        emit focusGained();
}

} // namespace quillory
