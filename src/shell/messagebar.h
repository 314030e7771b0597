// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

class QTimer;

namespace quillory {

struct ColorScheme;

// A transient message at the bottom of its parent, in the inverse of the theme's
// surface colours; it hides itself after the given time.
class MessageBar : public QLabel
{
    Q_OBJECT
public:
    explicit MessageBar(QWidget *parent);

    void showMessage(const QString &message, int milliseconds, const ColorScheme &scheme);
    // The text while it is shown, else empty.
    QString shownText() const;

private:
    QTimer *m_timer;
};

} // namespace quillory
