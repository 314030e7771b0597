// SPDX-License-Identifier: MIT
#pragma once

// Helpers for tests that run flows and answer the dialogs they open.
#include "window/modaldialog.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

namespace quillory::test {

// Starts a task and keeps its result where the test can look once it is done.
template<typename T> std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> o) -> QCoro::Task<> {
        o->emplace(co_await std::move(t));
    }(std::move(task), out);
    return out;
}

inline std::shared_ptr<bool> start(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> d) -> QCoro::Task<> {
        co_await std::move(t);
        *d = true;
    }(std::move(task), done);
    return done;
}

inline QList<ModalDialog *> openDialogs()
{
    QList<ModalDialog *> dialogs;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<ModalDialog *>(w); d && d->isVisible())
            dialogs << d;
    }
    return dialogs;
}

// The one dialog on screen; nullptr when there is none or more than one.
inline ModalDialog *theDialog()
{
    const auto dialogs = openDialogs();
    return dialogs.size() == 1 ? dialogs.constFirst() : nullptr;
}

inline QString titleOf(QDialog *dialog)
{
    auto *title = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogTitle")) : nullptr;
    return title ? title->text() : QString();
}

inline QString bodyOf(QDialog *dialog)
{
    auto *body = dialog ? dialog->findChild<QLabel *>(QStringLiteral("dialogBody")) : nullptr;
    return body ? body->text() : QString();
}

// Clicks the button with this label, once a question that ignores hasty answers
// takes them; false when the dialog has none.
inline bool click(QDialog *dialog, const QString &label)
{
    if (!dialog)
        return false;
    for (auto *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == label) {
            QPointer<QPushButton> button(b);
            if (!QTest::qWaitFor([&] { return !button || button->isEnabled(); }, 5000) || !button)
                return false;
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace quillory::test
