// SPDX-License-Identifier: MIT
#include "window/gotolinedialog.h"

#include "text/textops.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace quillory {

namespace {
// The button answers; Go's value is also what closeWithAnswer records when the jump succeeds.
constexpr int kGo = 1;
constexpr int kCancel = 0;
} // namespace

GoToLineDialog::GoToLineDialog(Inputs inputs, QWidget *parent, const ColorScheme &scheme)
    : ModalDialog(parent, scheme, true), m_inputs(std::move(inputs)), m_field(new QLineEdit)
{
    setObjectName(QStringLiteral("goToLineDialog"));
    setTitleText(QStringLiteral("Go to Line"));
    m_field->setObjectName(QStringLiteral("goToLineDialog.field"));
    m_field->setPlaceholderText(QStringLiteral("Enter line number"));
    m_field->setFixedWidth(300);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    setBodyWidget(m_field);
    // Go does not close by itself (closes is false): performGoToLine closes the dialog only once
    // the number parses, so a bad entry leaves it open.
    QPushButton *go = addButton(QStringLiteral("Go"), kGo, false, false);
    go->setObjectName(QStringLiteral("goToLineDialog.go"));
    QPushButton *cancel = addButton(QStringLiteral("Cancel"), kCancel, true);
    cancel->setObjectName(QStringLiteral("goToLineDialog.cancel"));
    // Enter in the field goes; neither button is a default that Enter would press.
    go->setAutoDefault(false);
    cancel->setAutoDefault(false);
    setFocusReturn(m_inputs.returnFocus);
    // Cancel becomes the Escape button; no guard is set, so the buttons are live from the start.
    setCancelButton(cancel);
    setInitialFocus(m_field);
    // Enter in the field and the Go button both end in performGoToLine.
    connect(m_field, &QLineEdit::returnPressed, this, &GoToLineDialog::performGoToLine);
    connect(this, &ModalDialog::buttonPressed, this, [this](int answer) {
        if (answer == kGo)
            performGoToLine();
    });
}

void GoToLineDialog::performGoToLine()
{
    const std::optional<qint64> number = textops::parseLineNumber(m_field->text());
    if (!number) {
        if (m_inputs.showMessage)
            m_inputs.showMessage(QStringLiteral("Please enter a valid line number."));
        return;
    }
    // Tells whether the dialog still exists after onGoTo has run.
    QPointer<GoToLineDialog> self(this);
    if (m_inputs.onGoTo)
        m_inputs.onGoTo(*number);
    QPointer<QWidget> target = m_inputs.returnFocus;
    // This dialog closes, not an error dialog the action may just have opened.
    if (self)
        closeWithAnswer(kGo);
    // Go never sets the dialog's own focus return, so the focus is moved here on a later loop
    // turn, after the close work finish() queued; the target as context drops the call if it is
    // gone.
    if (target) {
        QTimer::singleShot(0, target.data(), [target] {
            if (target)
                target->setFocus(Qt::OtherFocusReason);
        });
    }
}

} // namespace quillory
