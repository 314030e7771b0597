// SPDX-License-Identifier: MIT
#pragma once

#include "theme/colorscheme.h"
#include "window/dialogactions.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace quillory {

// The error dialog: a message and OK over the window; returns at once. `focus`
// gets the keyboard back when OK closes it.
void showError(QWidget *parent, const ColorScheme &scheme, const QString &message, QWidget *focus);

// Shows every modal dialog of the application over `parent` (the screen), in the
// colours of `scheme`. It only asks: it holds no state and acts on no document.
// `focus` is the widget that gets the keyboard focus back, after the next frame,
// when a button that cancels closes the dialog; a click beside a dialog moves no
// focus. The questions answer Cancel when closed without a button.
class DialogService
{
public:
    // Runs on "OK"; it must close the dialog it is given once its work is done.
    using ConfirmAction = std::function<QCoro::Task<>(QPointer<QDialog> dialog)>;

    void showError(QWidget *parent, const ColorScheme &scheme, const QString &message, QWidget *focus);
    void showConfirmation(QWidget *parent, const ColorScheme &scheme, QWidget *focus, ConfirmAction confirm);
    QCoro::Task<UnsavedChangesAction> showUnsavedChangesDialog(QWidget *parent, const ColorScheme &scheme,
                                                               QString phrase, QWidget *focus);
    QCoro::Task<UnsavedChangesAction> showUnsavedChangesMultiDialog(QWidget *parent,
                                                                    const ColorScheme &scheme, QString phrase,
                                                                    int count, QWidget *focus);
    QCoro::Task<ExternalFileChangeAction>
    showExternalFileChangedDialog(QWidget *parent, const ColorScheme &scheme, QWidget *focus);
    QCoro::Task<ExternalViewFileChangeAction>
    showExternalFileChangedViewDialog(QWidget *parent, const ColorScheme &scheme, QWidget *focus);
    void showAbout(QWidget *parent, const ColorScheme &scheme, QWidget *focus);

    // The Markdown source of the About text for a given year.
    static QString aboutText(int year);
};

} // namespace quillory
