#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace quillory {

// The modal "Go to Line" question: a field for the number and Go / Cancel.
class GoToLineDialog : public QDialog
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
    GoToLineDialog(Inputs inputs, QWidget *parent);

    QLineEdit *field() const { return m_field; }
    QPushButton *goButton() const { return m_go; }
    QPushButton *cancelButton() const { return m_cancel; }

    void performGoToLine();

private:
    void returnFocusAfterNextFrame();

    Inputs m_inputs;
    QLineEdit *m_field;
    QPushButton *m_go;
    QPushButton *m_cancel;
};

} // namespace quillory
