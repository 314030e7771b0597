// SPDX-License-Identifier: MIT
#pragma once

#include "window/modaldialog.h"

#include <QPointer>

#include <functional>

class QLineEdit;
class QPushButton;

namespace quillory {

// The modal "Go to Line" question: a field for the number and Go / Cancel, over
// the dimmed window; a click beside it closes it like Cancel, without the focus step.
class GoToLineDialog : public ModalDialog
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::function<void(qint64 lineNumber)> onGoTo;
        // Shows the transient message for a number that does not parse.
        std::function<void(const QString &message)> showMessage;
        QPointer<QWidget> returnFocus;
    };
    GoToLineDialog(Inputs inputs, QWidget *parent, const ColorScheme &scheme);

    QLineEdit *field() const { return m_field; }

    void performGoToLine();

private:
    Inputs m_inputs;
    QLineEdit *m_field;
};

} // namespace quillory
