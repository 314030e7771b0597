/*
 * Builds a modal dialog with a number field and Go and Cancel buttons. Enter in the field and Go
 * both run performGoToLine, which parses the text with textops::parseLineNumber. A number goes to
 * the onGoTo callback and the dialog accepts; text that does not parse only shows a message and
 * leaves the dialog open. Accepting and Cancel both hand the focus back to the Inputs widget on a
 * later turn of the event loop.
 */
#include "editor/gotolinedialog.h"

#include "editor/textops.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quillory {

GoToLineDialog::GoToLineDialog(Inputs inputs, QWidget *parent)
    : QDialog(parent)
    , m_inputs(std::move(inputs))
    , m_field(new QLineEdit(this))
    , m_go(new QPushButton(QStringLiteral("Go"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(QStringLiteral("goToLineDialog"));
    setWindowTitle(QStringLiteral("Go to Line"));
    setModal(true);
    m_field->setObjectName(QStringLiteral("goToLineDialog.field"));
    m_field->setPlaceholderText(QStringLiteral("Enter line number"));
    m_field->setFixedWidth(300);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_go->setObjectName(QStringLiteral("goToLineDialog.go"));
    m_cancel->setObjectName(QStringLiteral("goToLineDialog.cancel"));
    // Enter in the field goes; neither button is a default that Enter would press.
    m_go->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *column = new QVBoxLayout(this);
    column->addWidget(m_field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_go);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::returnPressed, this, &GoToLineDialog::performGoToLine);
    connect(m_go, &QPushButton::clicked, this, &GoToLineDialog::performGoToLine);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        reject();
        returnFocusAfterNextFrame();
    });
}

void GoToLineDialog::performGoToLine()
{
    const std::optional<qint64> number = textops::parseLineNumber(m_field->text());
    if (!number) {
        if (m_inputs.showMessage)
            m_inputs.showMessage(QStringLiteral("Please enter a valid line number."));
        // No accept here, so the dialog stays open with the text for the user to correct.
        return;
    }
    if (m_inputs.onGoTo)
        m_inputs.onGoTo(*number);
    accept();
    returnFocusAfterNextFrame();
}

void GoToLineDialog::returnFocusAfterNextFrame()
{
    QPointer<QWidget> target = m_inputs.returnFocus;
    if (!target)
        return;
    // The zero timeout runs the lambda once the event loop comes round, after the close has been
    // processed. Using target as the context drops the call if the widget is destroyed first, and
    // the check inside covers the captured pointer too.
    QTimer::singleShot(0, target.data(), [target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace quillory
