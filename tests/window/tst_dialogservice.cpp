// SPDX-License-Identifier: MIT
#include "documents/fileservice.h"
#include "shell/markdowneditorscreenstate.h"
#include "support/testplatform.h"
#include "window/appwindow.h"
#include "window/dialogservice.h"
#include "window/gotolinedialog.h"
#include "window/modaldialog.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <memory>

using namespace quillory;
using namespace Qt::StringLiterals;

// Registers the resource bundle named assets with Qt, once, from initTestCase before any dialog is
// built; Q_INIT_RESOURCE is kept at file scope, outside the anonymous namespace, because the macro
// cannot be used inside a namespace.
static void initAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace {

// Starts a task and keeps its result where the test can look once it is done.
template<typename T> std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task)
{
    // The slot is shared between the caller and the inner coroutine, so it lives until both let go
    // of it; an empty optional means the task has not finished yet.
    auto out = std::make_shared<std::optional<T>>();
    // Task and slot are passed as parameters, not lambda captures, because parameters are moved
    // into the coroutine frame, while captures would belong to the temporary lambda object
    // destroyed at the end of this statement.
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
        o->emplace(co_await std::move(t));
    }(std::move(task), out);
    // Returned while the dialog may still be waiting for an answer; tests poll has_value() with
    // QTRY_VERIFY until the task completes.
    return out;
}

// Only visible ModalDialog top-level widgets count, so a dialog that has been hidden but not yet
// deleted is not treated as open.
QList<ModalDialog *> openDialogs()
{
    QList<ModalDialog *> dialogs;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<ModalDialog *>(w); d && d->isVisible())
            dialogs << d;
    }
    return dialogs;
}

ModalDialog *theDialog()
{
    const auto dialogs = openDialogs();
    // Returns nullptr unless exactly one dialog is open, so a dialog left over from an earlier
    // step makes the caller's QVERIFY fail rather than picking the wrong one.
    return dialogs.size() == 1 ? dialogs.constFirst() : nullptr;
}

QStringList buttonLabels(QDialog *dialog)
{
    QStringList labels;
    auto buttons = dialog->findChildren<QPushButton *>();
    // Sorting by x gives the visual left-to-right order whatever the children's creation order;
    // std::sort is not stable, so buttons sharing an x come out in no set order.
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    for (auto *b : buttons)
        labels << b->text();
    return labels;
}

// A question that guards against hasty answers takes none until it arms: wait for it.
bool waitArmed(ModalDialog *dialog)
{
    // Processes events while polling isArmed, for at most 5000 ms; returns false on timeout.
    return QTest::qWaitFor([dialog] { return dialog->isArmed(); }, 5000);
}

void click(QDialog *dialog, const QString &label)
{
    // Matches the label exactly; a ModalDialog first has to arm, since clicks on it before then
    // are ignored, while a plain QDialog is clicked at once.
    for (auto *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == label) {
            if (auto *modal = qobject_cast<ModalDialog *>(dialog))
                QVERIFY(waitArmed(modal));
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    }
    // Reached only when no button carries the label; the failure message names the label.
    QFAIL(qPrintable(QStringLiteral("no button ") + label));
}

QString bodyOf(QDialog *dialog)
{
    // Looked up by object name; a missing label yields an empty string, so comparing with the
    // expected text fails instead of crashing.
    auto *body = dialog->findChild<QLabel *>(QStringLiteral("dialogBody"));
    return body ? body->text() : QString();
}

QString titleOf(QDialog *dialog)
{
    auto *title = dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    return title ? title->text() : QString();
}

} // namespace

// Each test gets a fresh window from init, and cleanup deletes any dialog still showing before it
// destroys that window; m_dialogs is the one member kept across all tests.
class TestDialogService : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppWindow> m_window;
    // Parented to the window, so it is destroyed in cleanup together with the window and replaced
    // by the next init.
    MarkdownEditorScreenState *m_screen = nullptr;
    // Handed to every dialog as the widget to focus afterwards; it differs from m_screen, so a
    // test can tell whether closing a dialog moved the focus.
    QLineEdit *m_focusTarget = nullptr;
    DialogService m_dialogs;

private slots:
    void initTestCase() { initAssets(); }
    void init()
    {
        m_window = std::make_unique<AppWindow>();
        m_window->resize(800, 600);
        // The screen becomes the window's page; its scheme() supplies the colours passed to every
        // dialog call below, and setDark switches that scheme.
        m_screen = new MarkdownEditorScreenState(MarkdownEditorScreen{{}, false, [] {}}, m_window.get());
        m_window->setPage(m_screen);
        m_focusTarget = new QLineEdit(m_screen);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Focus starts on the screen, the baseline that the focus checks compare against.
        m_screen->setFocus();
        QCOMPARE(m_window->focusWidget(), m_screen);
    }
    void cleanup()
    {
        // Only visible dialogs are found; they are deleted before the window they sit over.
        for (auto *d : openDialogs())
            delete d;
        m_window.reset();
    }

    void questions_data()
    {
        // kind picks the call in ask; buttons lists the labels left to right, and in every row the
        // last one is Cancel; backdropCloses is false for both file-changed rows.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("backdropCloses");
        QTest::newRow("unsaved, one")
            << "single"
            << "Unsaved Changes"
            << "You have unsaved changes. Save before quitting?"
            << QStringList{QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")}
            << true;
        QTest::newRow("unsaved, several")
            << "multi3"
            << "Unsaved Changes"
            << "You have unsaved changes in 3 documents. Save all before quitting?"
            << QStringList{QStringLiteral("Save All"), QStringLiteral("Discard"), QStringLiteral("Cancel")}
            << true;
        // A count of 1 checks the singular noun and another action phrase in the body.
        QTest::newRow("unsaved, several of one")
            << "multi1"
            << "Unsaved Changes"
            << "You have unsaved changes in 1 document. Save all before opening a file?"
            << QStringList{QStringLiteral("Save All"), QStringLiteral("Discard"), QStringLiteral("Cancel")}
            << true;
        QTest::newRow("changed on disk, editing")
            << "external"
            << "File Changed on Disk"
            << "This file was modified outside Quillory while you were editing.\n\nReload the file from "
               "disk, or save "
               "your current version and overwrite the external changes?"
            << QStringList{QStringLiteral("Reload"), QStringLiteral("Save Current"), QStringLiteral("Cancel")}
            << false;
        QTest::newRow("changed on disk, viewing")
            << "externalView"
            << "File Changed on Disk"
            << "This file was modified outside Quillory while you were viewing it.\n\nReload the file from "
               "disk?"
            << QStringList{QStringLiteral("Reload"), QStringLiteral("Cancel")} << false;
    }

    // Every button answers its position; Cancel alone returns the focus; a click
    // beside the dialog answers Cancel where allowed and moves no focus.
    void questions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QStringList, buttons);
        QFETCH(bool, backdropCloses);

        // Mirrors the member ask but also covers multi1 and returns a slot that the task fills.
        auto ask = [&]() -> std::shared_ptr<std::optional<int>> {
            // Converts the awaited answer to int, so it can be compared with the index of the
            // button that gave it.
            auto asInt = [](auto task) -> QCoro::Task<int> { co_return int(co_await std::move(task)); };
            if (kind == QLatin1String("single"))
                return start(asInt(m_dialogs.showUnsavedChangesDialog(
                    m_screen, m_screen->scheme(), QStringLiteral("quitting"), m_focusTarget)));
            if (kind == QLatin1String("multi3"))
                return start(asInt(m_dialogs.showUnsavedChangesMultiDialog(
                    m_screen, m_screen->scheme(), QStringLiteral("quitting"), 3, m_focusTarget)));
            if (kind == QLatin1String("multi1"))
                return start(asInt(m_dialogs.showUnsavedChangesMultiDialog(
                    m_screen, m_screen->scheme(), QStringLiteral("opening a file"), 1, m_focusTarget)));
            if (kind == QLatin1String("external"))
                return start(asInt(
                    m_dialogs.showExternalFileChangedDialog(m_screen, m_screen->scheme(), m_focusTarget)));
            return start(asInt(
                m_dialogs.showExternalFileChangedViewDialog(m_screen, m_screen->scheme(), m_focusTarget)));
        };

        // Form: title, body, buttons left to right.
        auto first = ask();
        ModalDialog *dialog = theDialog();
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), title);
        QCOMPARE(bodyOf(dialog), body);
        QCOMPARE(buttonLabels(dialog), buttons);
        // Still empty: the task stays suspended while the dialog is up.
        QVERIFY(!first->has_value());

        // The backdrop dims the window and takes clicks meant for it.
        QWidget *backdrop = m_window->findChild<QWidget *>(QStringLiteral("dialogBackdrop"));
        QVERIFY(backdrop && backdrop->isVisible());
        // The backdrop covers the whole window, so any click outside the dialog lands on it.
        QCOMPARE(backdrop->geometry(), m_window->rect());
        // Arming comes first, otherwise the guard would swallow the backdrop click and an ignored
        // click could not be told apart from a rejected one.
        QVERIFY(waitArmed(dialog));
        // A point near the backdrop's top-left corner, away from the dialog.
        QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(20);
        if (backdropCloses) {
            QTRY_VERIFY(first->has_value());
            // Cancel is the last button, so its answer is size minus 1: 2 for three buttons, 1 for
            // two.
            QCOMPARE(**first, buttons.size() - 1); // Cancel
            QVERIFY(openDialogs().isEmpty());
            // Dismissal by backdrop leaves the focus on the screen instead of moving it to
            // m_focusTarget.
            QCOMPARE(m_window->focusWidget(), m_screen); // no focus moved
        } else {
            // A second short wait gives an ignored click time to show that it had no effect.
            QTest::qWait(20);
            QVERIFY(!first->has_value());
            QCOMPARE(openDialogs().size(), 1);
            // Escape answers Cancel, as the Cancel button does.
            QTest::keyClick(dialog, Qt::Key_Escape);
            QTRY_VERIFY(first->has_value());
            QCOMPARE(**first, buttons.size() - 1);
        }
        // The backdrop may go after the dialog, hence the retrying check.
        QTRY_VERIFY(!m_window->findChild<QWidget *>(QStringLiteral("dialogBackdrop")));

        // Asks afresh for each button; the answer must equal the button's index.
        for (int i = 0; i < buttons.size(); ++i) {
            m_screen->setFocus();
            auto answer = ask();
            ModalDialog *d = theDialog();
            QVERIFY(d);
            click(d, buttons[i]);
            QTRY_VERIFY(answer->has_value());
            QCOMPARE(**answer, i);
            QTest::qWait(20);
            const bool isCancel = i == buttons.size() - 1;
            // Only Cancel hands the focus to m_focusTarget; any other answer leaves it on
            // m_screen. With three buttons, i = 0 and 1 keep the screen and i = 2 moves it.
            QCOMPARE(m_window->focusWidget(), isCancel ? static_cast<QWidget *>(m_focusTarget) : m_screen);
        }
    }

    // Asks the question of the given kind; the answer as the position of its button.
    std::shared_ptr<std::optional<int>> ask(const QString &kind)
    {
        // Converts the awaited answer to int, so it can be compared with the index of the button
        // that gave it.
        auto asInt = [](auto task) -> QCoro::Task<int> { co_return int(co_await std::move(task)); };
        if (kind == QLatin1String("single"))
            return start(asInt(m_dialogs.showUnsavedChangesDialog(
                m_screen, m_screen->scheme(), QStringLiteral("quitting"), m_focusTarget)));
        if (kind == QLatin1String("multi3"))
            return start(asInt(m_dialogs.showUnsavedChangesMultiDialog(
                m_screen, m_screen->scheme(), QStringLiteral("quitting"), 3, m_focusTarget)));
        if (kind == QLatin1String("external"))
            return start(
                asInt(m_dialogs.showExternalFileChangedDialog(m_screen, m_screen->scheme(), m_focusTarget)));
        if (kind == QLatin1String("externalView"))
            return start(asInt(
                m_dialogs.showExternalFileChangedViewDialog(m_screen, m_screen->scheme(), m_focusTarget)));
        // The remaining kinds return no task, so the slot is created here and filled through the
        // action or the answered signal.
        auto answer = std::make_shared<std::optional<int>>();
        if (kind == QLatin1String("newFile")) {
            // The action records 0, OK's position, and closes the dialog itself, because a
            // confirmation stays open until its action closes it.
            m_dialogs.showConfirmation(m_screen, m_screen->scheme(), m_focusTarget,
                                       [answer](QPointer<QDialog> d) -> QCoro::Task<> {
                                           answer->emplace(0);
                                           d->accept();
                                           co_return;
                                       });
        } else if (kind == QLatin1String("error")) {
            m_dialogs.showError(m_screen, m_screen->scheme(), QStringLiteral("Failed"), m_focusTarget);
        } else if (kind == QLatin1String("about")) {
            m_dialogs.showAbout(m_screen, m_screen->scheme(), m_focusTarget);
        }
        // The dialogs that answer nothing report their button through the dialog.
        if (ModalDialog *d = theDialog()) {
            // The dialog is the context object, so the connection ends with it; the guard keeps
            // the first value, so for newFile the 0 set by the action is not overwritten.
            QObject::connect(d, &ModalDialog::answered, d, [answer](int a) {
                if (!answer->has_value())
                    answer->emplace(a);
            });
        }
        return answer;
    }

    // Sends the key where a real key press would go: the dialog's focus widget, or the dialog
    // itself if it has none.
    static void press(QDialog *dialog, int key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }

    static QString focusedLabel(QDialog *dialog)
    {
        auto *button = qobject_cast<QPushButton *>(dialog->focusWidget());
        // hasFocus also requires the dialog's window to be active, so a button that is merely the
        // stored focus widget of an inactive dialog yields an empty string.
        return button && button->hasFocus() ? button->text() : QString();
    }

    void keyboard_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("buttons");
        // guarded marks the questions that can discard work; error and about arm at once and start
        // on their only button, OK.
        QTest::addColumn<bool>("guarded");
        QTest::addColumn<QString>("initial");
        QTest::newRow("unsaved, one")
            << "single" << QStringList{u"Save"_s, u"Discard"_s, u"Cancel"_s} << true << "Cancel";
        QTest::newRow("unsaved, several")
            << "multi3" << QStringList{u"Save All"_s, u"Discard"_s, u"Cancel"_s} << true << "Cancel";
        QTest::newRow("changed on disk, editing")
            << "external" << QStringList{u"Reload"_s, u"Save Current"_s, u"Cancel"_s} << true << "Cancel";
        QTest::newRow("changed on disk, viewing")
            << "externalView" << QStringList{u"Reload"_s, u"Cancel"_s} << true << "Cancel";
        QTest::newRow("new file") << "newFile" << QStringList{u"OK"_s, u"Cancel"_s} << true << "Cancel";
        QTest::newRow("error") << "error" << QStringList{u"OK"_s} << false << "OK";
        QTest::newRow("about") << "about" << QStringList{u"OK"_s} << false << "OK";
    }

    // Without a mouse: a question that can drop work starts on Cancel and takes no
    // key or click for its first moments; Tab and Shift+Tab follow the buttons left
    // to right and wrap; Return and Space press the focused button; Escape answers
    // Cancel where there is one.
    void keyboard()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, buttons);
        QFETCH(bool, guarded);
        QFETCH(QString, initial);
        // True only when the rightmost label is Cancel, so error and about go through the
        // no-Cancel branch.
        const bool hasCancel = buttons.constLast() == QLatin1String("Cancel");

        // Hasty keys and clicks answer nothing while the guard holds, and the buttons show it.
        auto answer = ask(kind);
        ModalDialog *dialog = theDialog();
        QVERIFY(dialog);
        // Guarded dialogs open unarmed; unguarded ones are armed from the start.
        QCOMPARE(dialog->isArmed(), !guarded);
        if (guarded) {
            for (auto *b : dialog->findChildren<QPushButton *>())
                QVERIFY(!b->isEnabled());
            // Every answering key is tried while unarmed; none may close the dialog.
            for (int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Escape)})
                press(dialog, key);
            for (auto *b : dialog->findChildren<QPushButton *>())
                QTest::mouseClick(b, Qt::LeftButton);
            // Sent after the button clicks, so the backdrop is the last thing tried while unarmed.
            QTest::mouseClick(m_window->findChild<QWidget *>(u"dialogBackdrop"_s), Qt::LeftButton, {},
                              QPoint(5, 5));
            QTest::qWait(50);
            QVERIFY(!answer->has_value());
            QCOMPARE(openDialogs().size(), 1);
            // Once armed, the guard lifts and every button is enabled again.
            QVERIFY(waitArmed(dialog));
            for (auto *b : dialog->findChildren<QPushButton *>())
                QVERIFY(b->isEnabled());
        }
        // Retried because the initial focus may settle only after arming.
        QTRY_COMPARE(focusedLabel(dialog), initial);

        // Tab walks the row left to right from the initial button and wraps; Shift+Tab walks back.
        const qsizetype start = buttons.indexOf(initial);
        for (qsizetype step = 1; step <= buttons.size(); ++step) {
            press(dialog, Qt::Key_Tab);
            QCOMPARE(focusedLabel(dialog), buttons[(start + step) % buttons.size()]);
        }
        for (qsizetype step = 1; step <= buttons.size(); ++step) {
            press(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
            // Adding twice the size keeps the value non-negative before the modulo: start 2, step
            // 3 gives (2-3+6)%3 = 2, Cancel.
            QCOMPARE(focusedLabel(dialog), buttons[(start - step + 2 * buttons.size()) % buttons.size()]);
        }

        // Escape answers Cancel, focus step included.
        if (hasCancel) {
            press(dialog, Qt::Key_Escape);
            QTRY_VERIFY(openDialogs().isEmpty());
            QTRY_COMPARE(m_window->focusWidget(), m_focusTarget);
            QTRY_VERIFY(answer->has_value());
            // Cancel answers size minus 1, and the focus moves on to m_focusTarget.
            QCOMPARE(**answer, int(buttons.size()) - 1);
        } else {
            // Without Cancel, Escape closes it as a click beside it would.
            press(dialog, Qt::Key_Escape);
            QTRY_VERIFY(openDialogs().isEmpty());
            QTRY_VERIFY(answer->has_value());
            // With only OK, Escape yields kNoAnswer instead of a button index.
            QCOMPARE(**answer, int(ModalDialog::kNoAnswer));
        }

        // Return and Space press the focused button: the first one, reached with Tab.
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Space)}) {
            // Each key gets a fresh dialog, asked with the focus back on the screen.
            m_screen->setFocus();
            answer = ask(kind);
            dialog = theDialog();
            QVERIFY(dialog);
            QVERIFY(waitArmed(dialog));
            QTRY_COMPARE(focusedLabel(dialog), initial);
            // Tab wraps, so walking from the initial button always reaches the first one.
            while (focusedLabel(dialog) != buttons.constFirst())
                press(dialog, Qt::Key_Tab);
            press(dialog, key);
            QTRY_VERIFY(answer->has_value());
            // Either key answers 0, the index of the first button.
            QCOMPARE(**answer, 0);
            QTRY_VERIFY(openDialogs().isEmpty());
        }
    }

    // Go to Line: the field, then Go and Cancel, round; Escape answers Cancel.
    void goToLineByKeyboard()
    {
        // Stays at -1 unless the go callback runs.
        qint64 wentTo = -1;
        // The first member is the go callback that records the line; m_focusTarget is the widget
        // to get the focus back; the dialog is a child of the screen.
        auto *dialog = new GoToLineDialog({[&](qint64 line) { wentTo = line; }, {}, m_focusTarget}, m_screen,
                                          m_screen->scheme());
        dialog->present();
        QLineEdit *field = dialog->field();
        // The line field holds the focus first.
        QTRY_COMPARE(dialog->focusWidget(), static_cast<QWidget *>(field));
        // The dialog's own focus widget: which window the platform keeps active is not at stake.
        auto *go = dialog->findChild<QPushButton *>(u"goToLineDialog.go"_s);
        auto *cancel = dialog->findChild<QPushButton *>(u"goToLineDialog.cancel"_s);
        // From the field, Tab visits Go, then Cancel, then wraps back to the field.
        const QList<QWidget *> order{go, cancel, field};
        for (QWidget *next : order) {
            press(dialog, Qt::Key_Tab);
            QCOMPARE(dialog->focusWidget(), next);
        }
        // Shift+Tab from the field wraps back to Cancel.
        press(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(cancel));
        press(dialog, Qt::Key_Escape);
        QTRY_VERIFY(openDialogs().isEmpty());
        QTRY_COMPARE(m_window->focusWidget(), m_focusTarget);
        // Escape never calls the go callback.
        QCOMPARE(wentTo, -1);
    }

    // The focused button wears a ring in the theme's primary colour, in both themes.
    void focusRing()
    {
        // Checks the static style sheet text for each scheme, with no dialog shown.
        for (bool dark : {false, true}) {
            m_screen->setDark(dark);
            const QString sheet = ModalDialog::buttonStyleSheet(m_screen->scheme());
            QVERIFY(sheet.contains(u"QPushButton:focus { background: "_s));
            // name() gives the colour in #rrggbb form, as it appears in the sheet.
            QVERIFY(sheet.contains(u"border: 3px solid "_s + m_screen->scheme().primary.name()));
        }
    }

    void errorAndConfirmation()
    {
        m_dialogs.showError(m_screen, m_screen->scheme(), QStringLiteral("Failed to open file: nope"),
                            m_focusTarget);
        ModalDialog *dialog = theDialog();
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), QStringLiteral("Error"));
        QCOMPARE(bodyOf(dialog), QStringLiteral("Failed to open file: nope"));
        QCOMPARE(buttonLabels(dialog), QStringList{QStringLiteral("OK")});
        click(dialog, QStringLiteral("OK"));
        // OK returns the focus to the given target.
        QTRY_COMPARE(m_window->focusWidget(), m_focusTarget);
        QVERIFY(openDialogs().isEmpty());

        // OK of the confirmation runs the action and stays open until it closes it.
        int runs = 0;
        // The QPointer clears itself if the dialog is deleted, so handed never dangles.
        QPointer<QDialog> handed;
        m_dialogs.showConfirmation(m_screen, m_screen->scheme(), m_focusTarget,
                                   [&](QPointer<QDialog> d) -> QCoro::Task<> {
                                       ++runs;
                                       handed = d;
                                       co_return;
                                   });
        dialog = theDialog();
        QVERIFY(dialog);
        QCOMPARE(titleOf(dialog), QStringLiteral("New File"));
        QCOMPARE(bodyOf(dialog), QStringLiteral("This will clear the current Markdown content. Proceed?"));
        QCOMPARE(buttonLabels(dialog), (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
        click(dialog, QStringLiteral("OK"));
        // Checked right after the click without waiting: the action body has no suspension point,
        // so it has already run.
        QCOMPARE(runs, 1);
        QCOMPARE(handed.data(), dialog);
        // Still showing, because this action does not close the dialog.
        QVERIFY(dialog->isVisible());
        // Accepting through the handed pointer is what closes it.
        handed->accept();
        QVERIFY(openDialogs().isEmpty());

        // Cancel closes it, runs nothing and returns the focus.
        m_screen->setFocus();
        m_dialogs.showConfirmation(m_screen, m_screen->scheme(), m_focusTarget,
                                   [&](QPointer<QDialog>) -> QCoro::Task<> {
                                       ++runs;
                                       co_return;
                                   });
        click(theDialog(), QStringLiteral("Cancel"));
        // Still 1: Cancel skips the action.
        QCOMPARE(runs, 1);
        QTRY_COMPARE(m_window->focusWidget(), m_focusTarget);
    }

    void aboutDialog()
    {
        // Records the URLs opened through it in openedUrls, checked below.
        TestPlatform platform;
        m_dialogs.showAbout(m_screen, m_screen->scheme(), m_focusTarget);
        ModalDialog *dialog = theDialog();
        QVERIFY(dialog);
        auto *icon = dialog->findChild<QLabel *>(QStringLiteral("aboutIcon"));
        QVERIFY(icon);
        QCOMPARE(icon->size(), QSize(36, 36));
        QVERIFY(!icon->pixmap().isNull());
        QCOMPARE(titleOf(dialog), QStringLiteral("Quillory"));
        auto *text = dialog->findChild<QTextBrowser *>(QStringLiteral("aboutText"));
        QVERIFY(text);
        QCOMPARE(text->size(), QSize(370, 140));
        const QString plain = text->toPlainText();
        // Line breaks in the plain text may appear as Unicode line separators or as newlines;
        // joining on one and splitting on the other handles both.
        const QStringList lines =
            plain.split(QChar::LineSeparator).join(QLatin1Char('\n')).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[0], QStringLiteral("Lightweight Markdown Viewer/Editor"));
        QCOMPARE(lines[1], QStringLiteral("Version: 1.5.0"));
        // The year line follows the current date.
        QVERIFY(lines[5].contains(QString::number(QDate::currentDate().year())));
        QCOMPARE(buttonLabels(dialog), QStringList{QStringLiteral("OK")});

        // The links go to the URL launcher.
        const QString source = DialogService::aboutText(2031);
        QVERIFY(source.contains(QStringLiteral("2031")));
        QVERIFY(source.startsWith(
            QStringLiteral("  Lightweight Markdown Viewer/Editor  \n  Version: 1.5.0  \n")));
        // The text may pad lines with spaces, but not its end.
        QVERIFY(!source.endsWith(QStringLiteral("  ")));
        // Emitting the signal by hand stands for a click on the link; exactly one URL must reach
        // the platform.
        emit text->anchorClicked(
            QUrl(QStringLiteral("mailto:someone@quillory.example?subject=Quillory%20Support")));
        QCOMPARE(platform.openedUrls.size(), 1);
        QCOMPARE(platform.openedUrls.constFirst().scheme(), QStringLiteral("mailto"));

        click(dialog, QStringLiteral("OK"));
        // OK returns the focus to the given target.
        QTRY_COMPARE(m_window->focusWidget(), m_focusTarget);
    }

    void buttonsFollowTheTheme()
    {
        for (bool dark : {false, true}) {
            m_screen->setDark(dark);
            // A null focus target is accepted here.
            m_dialogs.showError(m_screen, m_screen->scheme(), QStringLiteral("x"), nullptr);
            ModalDialog *dialog = theDialog();
            QVERIFY(dialog);
            auto *button = dialog->findChild<QPushButton *>();
            const QColor onSurface = m_screen->scheme().onSurface;
            // The dialog's border uses the scheme's onSurface colour.
            QVERIFY(dialog->styleSheet().contains(QStringLiteral("border: 1px solid ") + onSurface.name()));
            // The button text colour follows the same colour through the palette.
            QCOMPARE(button->palette().color(QPalette::ButtonText), onSurface);
            click(dialog, QStringLiteral("OK"));
        }
    }

    // Every dialog, and the About text inside its own, is painted on the theme's
    // surface colour.
    void dialogsSitOnTheSurface_data()
    {
        // Each row pairs a theme with either the error dialog or the About dialog.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("about");
        QTest::newRow("light error") << false << false;
        QTest::newRow("dark error") << true << false;
        QTest::newRow("light about") << false << true;
        QTest::newRow("dark about") << true << true;
    }

    void dialogsSitOnTheSurface()
    {
        QFETCH(bool, dark);
        QFETCH(bool, about);
        TestPlatform platform;
        m_screen->setDark(dark);
        const QColor surface = m_screen->scheme().surface;
        // Holds as a precondition: the two colours differ, so the pixel checks can tell them
        // apart.
        QVERIFY(surface != m_screen->scheme().surfaceContainerHigh);
        if (about)
            m_dialogs.showAbout(m_screen, m_screen->scheme(), nullptr);
        else
            m_dialogs.showError(m_screen, m_screen->scheme(), QStringLiteral("x"), nullptr);
        ModalDialog *dialog = theDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // Grabbed only after the dialog is visible, so the image shows it as painted.
        const QImage shot = dialog->grab().toImage();
        // Inside the 24-pixel margin, clear of the title and the buttons.
        QCOMPARE(QColor(shot.pixel(6, 6)), surface);
        QCOMPARE(QColor(shot.pixel(6, shot.height() / 2)), surface);
        if (about) {
            auto *text = dialog->findChild<QTextBrowser *>(QStringLiteral("aboutText"));
            QVERIFY(text);
            // Inside the document's margin, clear of the text.
            const QImage body = text->viewport()->grab().toImage();
            // Corner pixels of the viewport, top-left and bottom-left, lie within the document
            // margin, clear of the text.
            QCOMPARE(QColor(body.pixel(1, 1)), surface);
            QCOMPARE(QColor(body.pixel(1, body.height() - 2)), surface);
        }
        // Closes the dialog so the next row starts with none open.
        click(dialog, QStringLiteral("OK"));
    }
};

// With QApplication included, QTEST_MAIN builds a QApplication, which the widgets need, and runs
// every private slot.
QTEST_MAIN(TestDialogService)
#include "tst_dialogservice.moc"
