#pragma once

#include "documents/dialogactions.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace quillory {

class FileService;
class MarkdownEditorScreenState;

// Shows every modal dialog of the application over the screen. Holds no state.
// `focus` is the widget that gets the keyboard focus back, after the next frame,
// when a button that cancels closes the dialog; a click beside a dialog moves no
// focus. The questions answer Cancel when closed without a button.
class DialogService
{
public:
    using SaveAsAction = std::function<QCoro::Task<bool>()>;
    using UpdateStateAction =
        std::function<QCoro::Task<>(QString text, std::optional<QString> file, bool newFile)>;
    // Runs on "OK"; it must close the dialog it is given once its work is done.
    using ConfirmAction = std::function<QCoro::Task<>(QPointer<QDialog> dialog)>;

    void showError(MarkdownEditorScreenState *parent, const QString &message, QWidget *focus);
    void showConfirmation(MarkdownEditorScreenState *parent, QWidget *focus, ConfirmAction confirm);
    // On Save writes `text` through the file service (or hands over to `saveAs` for
    // an untitled document) and completes only when that is done; a failed or
    // cancelled save answers Cancel.
    QCoro::Task<UnsavedChangesAction> showUnsavedChangesDialog(MarkdownEditorScreenState *parent,
                                                               QString phrase, QString text,
                                                               FileService &fileService, QWidget *focus,
                                                               SaveAsAction saveAs,
                                                               UpdateStateAction updateState);
    QCoro::Task<UnsavedChangesAction> showUnsavedChangesMultiDialog(MarkdownEditorScreenState *parent,
                                                                    QString phrase, int count,
                                                                    QWidget *focus);
    QCoro::Task<ExternalFileChangeAction> showExternalFileChangedDialog(MarkdownEditorScreenState *parent,
                                                                        QWidget *focus);
    QCoro::Task<ExternalViewFileChangeAction>
    showExternalFileChangedViewDialog(MarkdownEditorScreenState *parent, QWidget *focus);
    void showAbout(MarkdownEditorScreenState *parent, QWidget *focus);

    // The Markdown source of the About text for a given year.
    static QString aboutText(int year);
};

} // namespace quillory
