#pragma once

#include <QWidget>

namespace quillory {

// The one top-level window. It never closes by itself: the close button is
// turned into closeRequested() so the screen can run its close flow, and resizes
// and focus changes are reported as signals.
class AppWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AppWindow(QWidget *parent = nullptr);

    // Installs the single page of the window (the editor screen), replacing any earlier one.
    void setPage(QWidget *page);
    QWidget *page() const { return m_page; }

    bool isMaximizedOrFullScreen() const { return isMaximized() || isFullScreen(); }

signals:
    void closeRequested();
    void resized();
    void focusGained();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *m_page = nullptr;
};

} // namespace quillory
