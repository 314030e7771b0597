// SPDX-License-Identifier: MIT
#include "preview/previewfindpanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillory {

PreviewFindPanel::PreviewFindPanel(QWidget *parent)
    : QWidget(parent)
    , m_query(new QLineEdit(this))
    , m_replace(new QLineEdit(this))
    , m_counter(new QLabel(this))
    , m_next(new QPushButton(QStringLiteral("Next"), this))
    , m_previous(new QPushButton(QStringLiteral("Previous"), this))
{
    setObjectName(QStringLiteral("previewFindPanel"));
    // Without this the Window colour given by setSurface() would not be painted behind the panel.
    setAutoFillBackground(true);
    m_query->setObjectName(QStringLiteral("previewFindField"));
    m_query->setAccessibleName(QStringLiteral("Find"));
    m_replace->setObjectName(QStringLiteral("previewReplaceField"));
    m_replace->setAccessibleName(QStringLiteral("Replace"));
    // Labels beside the fields, not placeholder text: they stay while the user types.
    auto *queryLabel = new QLabel(QStringLiteral("Find"), this);
    queryLabel->setObjectName(QStringLiteral("previewFindFieldLabel"));
    // The buddy ties each label to its field, so the label names that field.
    queryLabel->setBuddy(m_query);
    auto *replaceLabel = new QLabel(QStringLiteral("Replace"), this);
    replaceLabel->setObjectName(QStringLiteral("previewReplaceFieldLabel"));
    replaceLabel->setBuddy(m_replace);
    m_replace->setEnabled(false);
    QFont small = m_counter->font();
    small.setPixelSize(12);
    m_counter->setFont(small);
    m_counter->setObjectName(QStringLiteral("previewFindCounter"));

    auto *find = new QPushButton(QStringLiteral("Find"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    // The buttons take no focus, so after a click the keyboard stays in the field, where Return
    // searches again and Escape still reaches keyPressEvent.
    for (QPushButton *button : {find, m_next, m_previous, close})
        button->setFocusPolicy(Qt::NoFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(8);
    fields->addWidget(queryLabel);
    // Both fields have stretch 1, so they share the extra width equally.
    fields->addWidget(m_query, 1);
    fields->addWidget(replaceLabel);
    fields->addWidget(m_replace, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The leading stretch pushes the counter and the buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(m_counter);
    buttons->addWidget(find);
    buttons->addWidget(m_next);
    buttons->addWidget(m_previous);
    buttons->addWidget(close);
    column->addLayout(fields);
    column->addLayout(buttons);

    // Return and Find both only emit the field's text; the panel never searches itself, and its
    // owner answers through setMatches().
    connect(m_query, &QLineEdit::returnPressed, this, [this] { emit searchRequested(m_query->text()); });
    connect(find, &QPushButton::clicked, this, [this] { emit searchRequested(m_query->text()); });
    connect(m_next, &QPushButton::clicked, this, &PreviewFindPanel::nextRequested);
    connect(m_previous, &QPushButton::clicked, this, &PreviewFindPanel::previousRequested);
    connect(close, &QPushButton::clicked, this, &PreviewFindPanel::closeRequested);
    // The panel starts out showing "No matches found" with Next and Previous disabled.
    setMatches(0, -1);
}

void PreviewFindPanel::keyPressEvent(QKeyEvent *event)
{
    // The field leaves Escape unhandled, so it comes up here.
    if (event->key() == Qt::Key_Escape && !(event->modifiers() & ~Qt::KeypadModifier)) {
        event->accept();
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString PreviewFindPanel::query() const
{
    return m_query->text();
}

void PreviewFindPanel::reset()
{
    // Only the field is emptied; the counter keeps its text until setMatches() is called.
    m_query->clear();
}

void PreviewFindPanel::setMatches(int matchCount, int currentIndex)
{
    // currentIndex counts from 0 and is shown from 1: a count of 3 with index 0 reads "Match 1 of
    // 3".
    m_counter->setText(matchCount > 0 ? QStringLiteral("Match %1 of %2").arg(currentIndex + 1).arg(matchCount)
                                      : QStringLiteral("No matches found"));
    m_next->setEnabled(matchCount >= 1);
    m_previous->setEnabled(matchCount >= 1);
}

QString PreviewFindPanel::counterText() const
{
    return m_counter->text();
}

void PreviewFindPanel::setSurface(const QColor &surface)
{
    // The panel's palette is copied and only its Window colour changes, so the other roles keep
    // their colours.
    QPalette p = palette();
    p.setColor(QPalette::Window, surface);
    setPalette(p);
}

} // namespace quillory
