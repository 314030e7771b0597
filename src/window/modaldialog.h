// SPDX-License-Identifier: MIT
#pragma once

#include "theme/colorscheme.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>

#include <coroutine>

class QHBoxLayout;
class QKeyEvent;
class QVBoxLayout;

namespace quillory {

// The one form of every dialog of the application: a title, a body and a row of
// outlined text buttons. It dims the window it belongs to with a backdrop that
// takes all pointer input meant for the window; a click on the backdrop closes the
// dialog without an answer unless the dialog forbids it. Deletes itself once closed.
class ModalDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kNoAnswer = -1;

    // `parent` is the screen; the backdrop covers its top-level window.
    ModalDialog(QWidget *parent, const ColorScheme &scheme, bool backdropCloses);
    ~ModalDialog() override;

    void setTitleText(const QString &title);
    // Replaces the text title with a widget (the About dialog's icon and name).
    void setTitleWidget(QWidget *title);
    void setBodyText(const QString &text);
    void setBodyWidget(QWidget *body);

    // Adds the next button, left to right. A closing button ends the dialog with
    // `answer`; with `returnsFocus` the focus handle gets the focus after the next
    // frame. A non-closing button only emits buttonPressed.
    QPushButton *addButton(const QString &label, int answer, bool returnsFocus, bool closes = true);
    // The button Escape presses (it answers as if clicked, focus step included).
    // Without one, Escape counts as a click beside the dialog.
    void setCancelButton(QPushButton *button) { m_cancelButton = button; }
    // Where the keyboard starts when the dialog shows; by default the toolkit's choice.
    void setInitialFocus(QWidget *widget) { m_initialFocus = widget; }
    // For a question whose answer can drop work: the cancel button takes the
    // initial focus, and for kArmDelayMs after its first frame on screen every button is disabled
    // (and looks it) and keys and clicks answer nothing, so typing or clicking
    // meant for the window cannot answer a question the user has not yet seen.
    void guardAgainstHastyAnswers(QPushButton *cancel);
    static constexpr int kArmDelayMs = 700;
    // False while a guarded question still ignores its input.
    bool isArmed() const { return m_armed; }
    // Where the focus goes back to when a button marked so closes the dialog.
    void setFocusReturn(QWidget *handle) { m_focusReturn = handle; }
    QWidget *focusReturn() const { return m_focusReturn; }

    // Shows the dialog over its window and dims it.
    void present();
    // Closes with the given answer, without moving the focus.
    void closeWithAnswer(int answer);

    int answer() const { return m_answer; }

    // `co_await dialog->present()`-style waiting: answers the closing button's
    // answer (kNoAnswer without one). The waiting coroutine resumes on a later turn
    // of the event loop, never inside the click that closed the dialog, and also
    // when the dialog is destroyed unanswered.
    struct AnswerAwaiter
    {
        QPointer<ModalDialog> dialog;
        int result = kNoAnswer;
        QMetaObject::Connection connection;
        bool await_ready() const noexcept { return !dialog || dialog->m_finished; }
        void await_suspend(std::coroutine_handle<> waiting);
        int await_resume() const noexcept { return dialog && dialog->m_finished ? dialog->m_answer : result; }
    };
    AnswerAwaiter waitForAnswer() { return AnswerAwaiter{this, kNoAnswer, {}}; }
    QWidget *backdrop() const;

    // The shared outlined button style, in the theme's on-surface colour.
    static QString buttonStyleSheet(const ColorScheme &scheme);

signals:
    void buttonPressed(int answer);
    // Emitted once, when the dialog has closed; kNoAnswer when no button closed it.
    void answered(int answer);

public:
    // Called by the backdrop.
    void onBackdropClicked();

protected:
    void reject() override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish();
    void arm();
    // The controls Tab visits, in visual order: the body's field, then the buttons
    // left to right.
    QList<QWidget *> tabChain() const;

    ColorScheme m_scheme;
    bool m_backdropCloses;
    int m_answer = kNoAnswer;
    bool m_returnFocus = false;
    bool m_finished = false;
    QPointer<QWidget> m_focusReturn;
    QPointer<QWidget> m_backdrop;
    QPointer<QWidget> m_window;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_title = nullptr;
    QWidget *m_body = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QList<QPushButton *> m_buttonList;
    QPointer<QPushButton> m_cancelButton;
    QPointer<QWidget> m_initialFocus;
    bool m_armed = true;
    bool m_guarded = false;
    bool m_armTimerStarted = false;
};

} // namespace quillory
