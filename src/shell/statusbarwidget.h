// SPDX-License-Identifier: MIT
#pragma once

#include "documents/documentstate.h"

#include <QWidget>

class QLabel;

namespace quillory {

// The edit mode's status bar: insert and caps states, counts and caret. Each item
// is its own label that changes only when its value does.
class StatusBarWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBarWidget(QWidget *parent = nullptr);

    void setTextColor(const QColor &color);

    void setInsertMode(bool insertMode);
    void setCapsLock(bool capsLock);
    void setDocumentStats(DocumentStats stats);
    void setCursorPosition(CursorPosition position);

    QString insertText() const;
    QString capsText() const;
    QString countsText() const;
    QString caretText() const;

private:
    QLabel *makeLabel(const char *name);
    QLabel *m_insert;
    QLabel *m_caps;
    QLabel *m_counts;
    QLabel *m_caret;
};

// The save progress and message at the right of the status row.
class SaveIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit SaveIndicator(QWidget *parent = nullptr);

    void setTextColor(const QColor &color);
    void setSaving(bool saving);
    void setMessage(const QString &message);
    // What it shows: "Saving..." while saving, else the message (may be empty).
    QString shownText() const;
    bool isSpinning() const;

private:
    void refresh();
    class Spinner;
    Spinner *m_spinner;
    QLabel *m_label;
    bool m_saving = false;
    QString m_message;
};

} // namespace quillory
