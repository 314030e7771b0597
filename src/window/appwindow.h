// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace quillory {

// The one top-level window. It never closes by itself: the close button is
// turned into closeRequested() so the screen can run its close flow, and resizes
// and focus changes are reported as signals. A file dropped on any part of it
// (the editor included, which would otherwise paste the file's address as text)
// is reported as fileDropped().
class AppWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AppWindow(QWidget *parent = nullptr);

    // Installs the single page of the window (the editor screen), replacing any earlier one.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    bool isMaximizedOrFullScreen() const { return isMaximized() || isFullScreen(); }

    // A widget carrying this property set to true (the backdrop of an open dialog)
    // takes no file drops for the window.
    static constexpr const char *kBlocksFileDrops = "quillory.blocksFileDrops";

signals:
    void closeRequested();
    void resized();
    void focusGained();
    // A local file was dropped anywhere on the window; what it is decides the flow.
    void fileDropped(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_page = nullptr;
};

} // namespace quillory
