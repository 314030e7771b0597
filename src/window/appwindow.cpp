// SPDX-License-Identifier: MIT
#include "window/appwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

namespace quillory {

namespace {

// The first local file a drag carries; empty for text, web addresses and the like.
QString droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

bool blocksDrops(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(AppWindow::kBlocksFileDrops).toBool())
            return true;
    }
    return false;
}

} // namespace

AppWindow::AppWindow(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAcceptDrops(true);
    // Drag events go to the innermost widget that accepts drops; seeing them for
    // the whole application first lets the window take files whichever child is
    // under the pointer.
    qApp->installEventFilter(this);
}

bool AppWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    auto *drop = static_cast<QDropEvent *>(event);
    const QString path = droppedFile(drop->mimeData());
    if (path.isEmpty())
        return QWidget::eventFilter(watched, event);
    if (blocksDrops(widget)) {
        // Taken with no action: refused for the user, and not passed on to the
        // widgets below, as an ignored drag event would be.
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop)
        emit fileDropped(path);
    return true;
}

void AppWindow::setPage(QWidget *page)
{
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
