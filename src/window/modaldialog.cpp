// SPDX-License-Identifier: MIT
#include "window/modaldialog.h"

#include "window/appwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quillory {

namespace {

// Dims the window while a dialog is open and takes every pointer event meant for
// it, so nothing behind the dialog can be clicked.
class Backdrop : public QWidget
{
public:
    // Parented to the top-level window, sized to its whole rect and raised above its other
    // children, so it covers the page while the dialog, a window of its own, stays above it.
    Backdrop(QWidget *window, ModalDialog *dialog) : QWidget(window), m_dialog(dialog)
    {
        setObjectName(QStringLiteral("dialogBackdrop"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // A file dropped on the dimmed window would start another flow under the question.
        setAcceptDrops(true);
        setProperty(AppWindow::kBlocksFileDrops, true);
        setGeometry(window->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Alpha 138 of 255 lays about 54 percent black over whatever the window shows.
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted so the press never reaches the window; the dialog decides whether a click here
        // closes it.
        event->accept();
        if (m_dialog)
            m_dialog->onBackdropClicked();
    }
    // Release, double-click and wheel events are taken too, so nothing behind reacts.
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { event->accept(); }
    void wheelEvent(QWheelEvent *event) override { event->accept(); }

private:
    // A QPointer because the backdrop can outlive the dialog briefly: finish() only schedules its
    // deletion.
    QPointer<ModalDialog> m_dialog;
};

// Open dialogs, oldest first: only the newest one takes the focus back when its
// window is activated.
QList<QPointer<ModalDialog>> &openDialogs()
{
    // One list for the whole process, built on first use; finish() prunes entries that went null.
    static QList<QPointer<ModalDialog>> dialogs;
    return dialogs;
}

QString rgba(const QColor &c, double alpha)
{
    // White at alpha 0.08 gives rgba(255, 255, 255, 0.08).
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

// m_window is the parent's top-level window, which gets the backdrop and the event filter; with no
// parent there is neither.
ModalDialog::ModalDialog(QWidget *parent, const ColorScheme &scheme, bool backdropCloses)
    : QDialog(parent)
    , m_scheme(scheme)
    , m_backdropCloses(backdropCloses)
    , m_window(parent ? parent->window() : nullptr)
{
    setObjectName(QStringLiteral("modalDialog"));
    // Deleted once it closes, so a dialog is shown only once.
    setAttribute(Qt::WA_DeleteOnClose);
    // Our own backdrop does what window modality would; Qt's modality would swallow
    // the clicks on it.
    setModal(false);

    QPalette pal = m_scheme.palette();
    pal.setColor(QPalette::Window, m_scheme.surface);
    pal.setColor(QPalette::WindowText, m_scheme.onSurface);
    setPalette(pal);
    setAutoFillBackground(true);
    setStyleSheet(buttonStyleSheet(m_scheme));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 24, 24, 20);
    m_layout->setSpacing(16);
    m_buttons = new QHBoxLayout();
    m_buttons->setSpacing(8);
    // The stretch comes first, so buttons added later line up at the right edge.
    m_buttons->addStretch(1);
    m_layout->addLayout(m_buttons);

    // Every way out, by button, backdrop, Escape or close, goes through QDialog::done and so
    // reaches finish(), which runs its work once.
    connect(this, &QDialog::finished, this, &ModalDialog::finish);
}

ModalDialog::~ModalDialog()
{
    // The backdrop is a child of the window, not of the dialog, so without this delete it would
    // stay on screen.
    if (m_backdrop)
        delete m_backdrop.data();
    // A dialog destroyed before it finished still answers kNoAnswer, so a coroutine waiting on it
    // resumes.
    if (!m_finished) {
        m_finished = true;
        openDialogs().removeAll(this);
        emit answered(kNoAnswer);
    }
}

void ModalDialog::AnswerAwaiter::await_suspend(std::coroutine_handle<> waiting)
{
    // The connection is made only when the coroutine suspends and is dropped on the first answer,
    // so one await resumes once.
    connection = QObject::connect(dialog, &ModalDialog::answered, [this, waiting](int answer) {
        QObject::disconnect(connection);
        result = answer;
        // Resuming through a queued call lets finish() or the destructor complete before the
        // waiting code runs.
        QMetaObject::invokeMethod(
            qApp, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    });
}

QString ModalDialog::buttonStyleSheet(const ColorScheme &scheme)
{
    // %1 is on-surface; %2 and %3 are on-surface at 8 and 12 percent for hover and focus or press;
    // %4 is primary for the ring; %5 is on-surface at 38 percent for disabled. Border plus padding
    // stays 17 pixels a side, 1 + 16 or 3 + 14.
    const QString on = scheme.onSurface.name();
    // The focused button carries a ring in the primary colour, thick enough to find
    // at a glance in either theme; the padding shrinks by as much, so nothing moves.
    // A disabled button (a question not yet taking answers) fades its label and outline.
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                          " border-radius: 18px; padding: 0px 16px; min-height: 34px; min-width: 48px; }"
                          "QPushButton:hover { background: %2; }"
                          "QPushButton:focus { background: %3; border: 3px solid %4; padding: 0px 14px; }"
                          "QPushButton:pressed { background: %3; }"
                          "QPushButton:disabled { color: %5; border-color: %5; }")
        .arg(on, rgba(scheme.onSurface, 0.08), rgba(scheme.onSurface, 0.12), scheme.primary.name(),
             rgba(scheme.onSurface, 0.38));
}

void ModalDialog::setTitleText(const QString &title)
{
    setWindowTitle(title);
    // The label is 22 pixels high, like the About title; setTitleWidget replaces any earlier
    // title.
    auto *label = new QLabel(title, this);
    label->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = label->font();
    font.setPixelSize(22);
    label->setFont(font);
    setTitleWidget(label);
}

void ModalDialog::setTitleWidget(QWidget *title)
{
    // The old title is deleted and the new one goes to index 0, above the body and the button row.
    delete m_title;
    m_title = title;
    m_layout->insertWidget(0, title);
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Quillory"));
}

void ModalDialog::setBodyText(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("dialogBody"));
    // Plain text, so a message is shown as typed and is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The width bounds keep short messages from a cramped dialog and make long ones wrap at 560
    // pixels.
    label->setMinimumWidth(320);
    label->setMaximumWidth(560);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    setBodyWidget(label);
}

void ModalDialog::setBodyWidget(QWidget *body)
{
    delete m_body;
    m_body = body;
    // The body goes right after the title, or first if there is none yet, with stretch 1 so it
    // takes any spare height.
    m_layout->insertWidget(m_title ? 1 : 0, body, 1);
}

QPushButton *ModalDialog::addButton(const QString &label, int answer, bool returnsFocus, bool closes)
{
    auto *button = new QPushButton(label, this);
    // No button is auto-default: keyPressEvent routes Enter to the focused button only.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    m_buttons->addWidget(button);
    m_buttonList.append(button);
    button->setAccessibleName(label);
    // buttonPressed fires before any close, so listeners act while the dialog is still up; a
    // button with closes false leaves the closing to them.
    connect(button, &QPushButton::clicked, this, [this, answer, returnsFocus, closes] {
        emit buttonPressed(answer);
        if (!closes)
            return;
        // Set by each click, so the button that closed the dialog decides whether finish() hands
        // the focus back.
        m_returnFocus = returnsFocus;
        closeWithAnswer(answer);
    });
    return button;
}

void ModalDialog::guardAgainstHastyAnswers(QPushButton *cancel)
{
    m_guarded = true;
    // Cancel becomes both the Escape button and the focus the dialog takes when it arms.
    m_cancelButton = cancel;
    m_initialFocus = cancel;
}

void ModalDialog::arm()
{
    // Runs from the timer started on the first paint; a dialog that closed in the meantime stays
    // as it is.
    if (m_armed || m_finished)
        return;
    m_armed = true;
    for (QPushButton *button : std::as_const(m_buttonList))
        button->setEnabled(true);
    if (m_initialFocus)
        m_initialFocus->setFocus(Qt::OtherFocusReason);
}

void ModalDialog::present()
{
    // A guarded dialog starts unarmed with every button disabled; arm() enables them kArmDelayMs
    // after the first paint.
    if (m_guarded) {
        // Disabled buttons take neither clicks nor the focus; the dialog itself
        // swallows the keys until it arms. The time counts from the first frame
        // on screen (see event()): a busy machine may map the window late.
        m_armed = false;
        for (QPushButton *button : std::as_const(m_buttonList))
            button->setEnabled(false);
    }
    if (m_window) {
        // With no window there is no backdrop, so the dialog shows without dimming and without
        // watching the window's activation.
        m_backdrop = new Backdrop(m_window, this);
        m_window->installEventFilter(this);
    }
    // Registered before show(), so a WindowActivate that arrives while it shows already finds this
    // dialog newest.
    openDialogs().append(this);
    show();
    raise();
    activateWindow();
    if (m_armed && m_initialFocus)
        m_initialFocus->setFocus(Qt::OtherFocusReason);
}

bool ModalDialog::event(QEvent *event)
{
    // Only the first paint of an unarmed dialog starts the timer; the flag keeps later paints from
    // starting more.
    if (event->type() == QEvent::Paint && !m_armed && !m_armTimerStarted) {
        m_armTimerStarted = true;
        QTimer::singleShot(kArmDelayMs, this, &ModalDialog::arm);
    }
    return QDialog::event(event);
}

QList<QWidget *> ModalDialog::tabChain() const
{
    QList<QWidget *> chain;
    // The body joins the tab ring only when it takes Tab focus: the Go to Line field does, the
    // About text browser with NoFocus does not.
    if (m_body && m_body->isEnabled() && (m_body->focusPolicy() & Qt::TabFocus))
        chain.append(m_body);
    for (QPushButton *button : m_buttonList) {
        if (button->isEnabled() && button->isVisible())
            chain.append(button);
    }
    return chain;
}

bool ModalDialog::focusNextPrevChild(bool next)
{
    const QList<QWidget *> chain = tabChain();
    if (chain.isEmpty())
        return true;
    QWidget *current = focusWidget();
    qsizetype at = -1;
    // Finds the entry that holds the focus, itself or as an ancestor; at stays -1 when the focus
    // is elsewhere.
    for (qsizetype i = 0; i < chain.size() && current; ++i) {
        if (chain[i] == current || chain[i]->isAncestorOf(current))
            at = i;
    }
    // Wraps both ways: with three entries and the focus on the last, Tab gives (2 + 1) % 3 = 0,
    // and Shift+Tab from the first gives (0 + 2) % 3 = 2.
    qsizetype to = 0;
    if (at < 0)
        to = next ? 0 : chain.size() - 1;
    else
        to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Always true, so Tab never moves the focus on to the window's own chain.
    return true;
}

void ModalDialog::keyPressEvent(QKeyEvent *event)
{
    // Until the dialog arms every key is eaten, so an Enter or Escape pressed as it appears does
    // nothing.
    if (!m_armed) {
        event->accept();
        return;
    }
    const int key = event->key();
    // Keypad Enter counts as plain because the keypad modifier is masked out.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        auto *button = qobject_cast<QPushButton *>(focusWidget());
        // Only a focused, enabled button of this dialog is clicked; otherwise the key goes on to
        // QDialog's handling.
        if (button && m_buttonList.contains(button) && button->isEnabled()) {
            event->accept();
            button->click();
            return;
        }
    }
    // Escape clicks the cancel button, so the dialog closes with that button's answer and focus
    // rule; with none, QDialog's handling ends in reject().
    if (plain && key == Qt::Key_Escape && m_cancelButton && m_cancelButton->isEnabled()) {
        event->accept();
        m_cancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget *ModalDialog::backdrop() const
{
    return m_backdrop;
}

void ModalDialog::closeWithAnswer(int answer)
{
    // A close after the dialog has finished is ignored.
    if (m_finished)
        return;
    m_answer = answer;
    // done() emits finished(), which runs finish(); kNoAnswer maps to Rejected and any button
    // answer to Accepted.
    QDialog::done(answer == kNoAnswer ? QDialog::Rejected : QDialog::Accepted);
}

void ModalDialog::onBackdropClicked()
{
    // An unarmed dialog does not take a backdrop click as a close, so a click landing as it
    // appears is not taken for an answer.
    if (m_backdropCloses && m_armed) {
        closeWithAnswer(kNoAnswer);
        return;
    }
    // A question that must be answered: bring it to the front instead.
    raise();
    activateWindow();
}

// Without backdropCloses reject() does nothing, so such a question ends only by a button.
void ModalDialog::reject()
{
    // Escape and the window's close button count as a click beside the dialog.
    if (m_backdropCloses)
        closeWithAnswer(kNoAnswer);
}

void ModalDialog::closeEvent(QCloseEvent *event)
{
    // For a question that must be answered, the close button is refused until it has finished.
    if (!m_finished && !m_backdropCloses) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool ModalDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && !m_finished) {
        if (event->type() == QEvent::Resize && m_backdrop) {
            // The backdrop follows every resize of the window, so it keeps covering all of it.
            m_backdrop->setGeometry(m_window->rect());
        } else if (event->type() == QEvent::WindowActivate && !openDialogs().isEmpty() &&
                   openDialogs().constLast() == this) {
            // Keep the keyboard with the dialog while it is open.
            QTimer::singleShot(0, this, [this] {
                // Runs a loop turn after the window's activation, so the dialog takes the
                // activation back afterwards; skipped if the dialog finished meanwhile.
                if (!m_finished) {
                    raise();
                    activateWindow();
                }
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ModalDialog::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Removes this entry and any that went null, so the list's last entry is the dialog now on
    // top.
    openDialogs().removeAll(this);
    openDialogs().removeAll(nullptr);
    if (m_window)
        m_window->removeEventFilter(this);
    // Deleted later, not now, because finish() can run from inside the backdrop's own mouse
    // handler through onBackdropClicked.
    if (m_backdrop)
        m_backdrop->deleteLater();

    // The keyboard goes back to the dialog below, or to the window.
    if (!openDialogs().isEmpty()) {
        QPointer<ModalDialog> below = openDialogs().constLast();
        // The dialog below takes the keyboard back on the next turn; with it as context the call
        // is dropped if it is gone.
        QTimer::singleShot(0, below, [below] {
            below->raise();
            below->activateWindow();
        });
    } else if (m_window) {
        m_window->activateWindow();
    }
    if (m_returnFocus && m_focusReturn) {
        QPointer<QWidget> handle = m_focusReturn;
        QTimer::singleShot(0, handle, [handle] {
            // The focus is restored only when its window is active or no dialog is left, so it
            // does not pull the keyboard from another dialog.
            if (handle->window()->isActiveWindow() || openDialogs().isEmpty())
                handle->setFocus(Qt::OtherFocusReason);
        });
    }
    // Emitted last, so listeners find the list, event filter and backdrop already updated.
    emit answered(m_answer);
}

} // namespace quillory
