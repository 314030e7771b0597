// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillory {

// The find panel of view mode: a "Find" field and a disabled "Replace" field, the
// match counter and the Find, Next, Previous and Close buttons.
class PreviewFindPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewFindPanel(QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_query; }
    QString query() const;
    // Empties the field, as when the panel is opened anew.
    void reset();
    // matchCount > 0: "Match i of n"; otherwise "No matches found".
    void setMatches(int matchCount, int currentIndex);
    QString counterText() const;
    void setSurface(const QColor &surface);

signals:
    void searchRequested(const QString &query);
    void nextRequested();
    void previousRequested();
    void closeRequested();

protected:
    // Escape in the field closes the panel, as Close does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_query;
    QLineEdit *m_replace;
    QLabel *m_counter;
    QPushButton *m_next;
    QPushButton *m_previous;
};

} // namespace quillory
