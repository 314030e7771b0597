// SPDX-License-Identifier: MIT
#include "window/dialogservice.h"

#include "base/detachedtask.h"
#include "base/version.h"

#include "platform/platform.h"
#include "window/modaldialog.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>

namespace quillory {

namespace {

// Where the About text sends people. The project has no address of its own yet:
// these reserved names never reach a stranger. Whoever publishes a build sets them.
const QString kContactEmail = QStringLiteral("support@quillory.example");
const QString kWebsite = QStringLiteral("https://quillory.example");

// Keeps the action alive, in this frame, for as long as it runs.
QCoro::Task<> runConfirm(DialogService::ConfirmAction confirm, QPointer<QDialog> dialog)
{
    // The QPointer lets the action see whether the dialog was deleted while it ran, before it
    // tries to close it.
    co_await confirm(dialog);
}

// Every question but About starts here: the dialog takes the scheme's colours and records where
// the focus returns, and backdropCloses decides whether a click beside it, Escape or the close
// button can end it.
ModalDialog *makeDialog(QWidget *parent, const ColorScheme &scheme, const QString &title, bool backdropCloses,
                        QWidget *focus)
{
    auto *dialog = new ModalDialog(parent, scheme, backdropCloses);
    dialog->setTitleText(title);
    dialog->setFocusReturn(focus);
    return dialog;
}

// Waits until the dialog has closed and answers its button's answer.
QCoro::Task<int> answerOf(ModalDialog *dialog)
{
    // present() runs before the await, so the connection to answered is made once the dialog is on
    // screen; the coroutine resumes from a queued call after the dialog has finished.
    dialog->present();
    co_return co_await dialog->waitForAnswer();
}

} // namespace

// OK answers 0, hands the focus back and takes the initial focus; nothing waits for the answer.
void showError(QWidget *parent, const ColorScheme &scheme, const QString &message, QWidget *focus)
{
    ModalDialog *dialog = makeDialog(parent, scheme, QStringLiteral("Error"), true, focus);
    dialog->setBodyText(message);
    dialog->setInitialFocus(dialog->addButton(QStringLiteral("OK"), 0, true));
    dialog->present();
}

// Calls the free function by its full name because this member of the same name hides it.
void DialogService::showError(QWidget *parent, const ColorScheme &scheme, const QString &message,
                              QWidget *focus)
{
    quillory::showError(parent, scheme, message, focus);
}

void DialogService::showConfirmation(QWidget *parent, const ColorScheme &scheme, QWidget *focus,
                                     ConfirmAction confirm)
{
    ModalDialog *dialog = makeDialog(parent, scheme, QStringLiteral("New File"), true, focus);
    dialog->setBodyText(QStringLiteral("This will clear the current Markdown content. Proceed?"));
    // OK is added with closes set to false: pressing it only emits buttonPressed, so the dialog
    // stays up until the confirm action closes it.
    dialog->addButton(QStringLiteral("OK"), 0, false, false);
    // Cancel closes with answer 1 and hands the focus back; guarding makes it the Escape button
    // and the first focus, and keeps every button disabled until the dialog arms.
    dialog->guardAgainstHastyAnswers(dialog->addButton(QStringLiteral("Cancel"), 1, true));
    // buttonPressed fires for both buttons; only answer 0 starts the action, detached, so this
    // slot returns without waiting for it.
    QObject::connect(dialog, &ModalDialog::buttonPressed, dialog, [dialog, confirm](int answer) {
        if (answer == 0)
            startDetached(runConfirm(confirm, QPointer<QDialog>(dialog)));
    });
    dialog->present();
}

QCoro::Task<UnsavedChangesAction> DialogService::showUnsavedChangesDialog(QWidget *parent,
                                                                          const ColorScheme &scheme,
                                                                          QString phrase, QWidget *focus)
{
    ModalDialog *dialog = makeDialog(parent, scheme, QStringLiteral("Unsaved Changes"), true, focus);
    dialog->setBodyText(QStringLiteral("You have unsaved changes. Save before ") + phrase +
                        QStringLiteral("?"));
    dialog->addButton(QStringLiteral("Save"), int(UnsavedChangesAction::Save), false);
    dialog->addButton(QStringLiteral("Discard"), int(UnsavedChangesAction::Discard), false);
    // Cancel is the guarded, focus-returning button, so an Enter or Escape pressed as the dialog
    // appears does nothing until it arms.
    dialog->guardAgainstHastyAnswers(
        dialog->addButton(QStringLiteral("Cancel"), int(UnsavedChangesAction::Cancel), true));
    // Answers arrive as ints and are mapped back by value; any value that is neither Save nor
    // Discard becomes Cancel.
    const int answer = co_await answerOf(dialog);
    if (answer == int(UnsavedChangesAction::Save))
        co_return UnsavedChangesAction::Save;
    if (answer == int(UnsavedChangesAction::Discard))
        co_return UnsavedChangesAction::Discard;
    co_return UnsavedChangesAction::Cancel;
}

QCoro::Task<UnsavedChangesAction> DialogService::showUnsavedChangesMultiDialog(QWidget *parent,
                                                                               const ColorScheme &scheme,
                                                                               QString phrase, int count,
                                                                               QWidget *focus)
{
    ModalDialog *dialog = makeDialog(parent, scheme, QStringLiteral("Unsaved Changes"), true, focus);
    // With count 3 and phrase "closing" this reads "You have unsaved changes in 3 documents. Save
    // all before closing?"; a count of 1 takes "document".
    dialog->setBodyText(QStringLiteral("You have unsaved changes in %1 %2. Save all before %3?")
                            .arg(QString::number(count),
                                 count == 1 ? QStringLiteral("document") : QStringLiteral("documents"),
                                 phrase));
    // Save All answers the same Save value as the single-document question, so callers tell the
    // two apart only by the method they called.
    dialog->addButton(QStringLiteral("Save All"), int(UnsavedChangesAction::Save), false);
    dialog->addButton(QStringLiteral("Discard"), int(UnsavedChangesAction::Discard), false);
    dialog->guardAgainstHastyAnswers(
        dialog->addButton(QStringLiteral("Cancel"), int(UnsavedChangesAction::Cancel), true));
    const int answer = co_await answerOf(dialog);
    if (answer == int(UnsavedChangesAction::Save))
        co_return UnsavedChangesAction::Save;
    if (answer == int(UnsavedChangesAction::Discard))
        co_return UnsavedChangesAction::Discard;
    co_return UnsavedChangesAction::Cancel;
}

QCoro::Task<ExternalFileChangeAction>
DialogService::showExternalFileChangedDialog(QWidget *parent, const ColorScheme &scheme, QWidget *focus)
{
    // backdropCloses is false: a click beside it only brings it forward and the window's close
    // button is refused; Escape still answers, through the Cancel button.
    ModalDialog *dialog = makeDialog(parent, scheme, QStringLiteral("File Changed on Disk"), false, focus);
    dialog->setBodyText(
        QStringLiteral("This file was modified outside Quillory while you were editing.\n\n"
                       "Reload the file from disk, or save your current version and overwrite "
                       "the external changes?"));
    dialog->addButton(QStringLiteral("Reload"), int(ExternalFileChangeAction::Reload), false);
    dialog->addButton(QStringLiteral("Save Current"), int(ExternalFileChangeAction::SaveCurrent), false);
    dialog->guardAgainstHastyAnswers(
        dialog->addButton(QStringLiteral("Cancel"), int(ExternalFileChangeAction::Cancel), true));
    const int answer = co_await answerOf(dialog);
    if (answer == int(ExternalFileChangeAction::Reload))
        co_return ExternalFileChangeAction::Reload;
    if (answer == int(ExternalFileChangeAction::SaveCurrent))
        co_return ExternalFileChangeAction::SaveCurrent;
    co_return ExternalFileChangeAction::Cancel;
}

QCoro::Task<ExternalViewFileChangeAction>
DialogService::showExternalFileChangedViewDialog(QWidget *parent, const ColorScheme &scheme, QWidget *focus)
{
    ModalDialog *dialog = makeDialog(parent, scheme, QStringLiteral("File Changed on Disk"), false, focus);
    dialog->setBodyText(
        QStringLiteral("This file was modified outside Quillory while you were viewing it.\n\n"
                       "Reload the file from disk?"));
    dialog->addButton(QStringLiteral("Reload"), int(ExternalViewFileChangeAction::Reload), false);
    dialog->guardAgainstHastyAnswers(
        dialog->addButton(QStringLiteral("Cancel"), int(ExternalViewFileChangeAction::Cancel), true));
    const int answer = co_await answerOf(dialog);
    // Anything but Reload maps to Cancel.
    co_return answer == int(ExternalViewFileChangeAction::Reload) ? ExternalViewFileChangeAction::Reload
                                                                  : ExternalViewFileChangeAction::Cancel;
}

QString DialogService::aboutText(int year)
{
    const QStringList lines{
        QStringLiteral("Lightweight Markdown Viewer/Editor"),
        QStringLiteral("Version: ") + QString::fromLatin1(kVersion),
        QStringLiteral("Authors: The Quillory authors"),
        QStringLiteral("Contact: [%1](mailto:%1?subject=Quillory%20Support)").arg(kContactEmail),
        QStringLiteral("Website: [%1](%1)").arg(kWebsite),
        QStringLiteral("Copyright \u00a9 %1 The Quillory authors").arg(year),
        QStringLiteral("License: MIT"),
    };
    QString text;
    // Each line gets two leading spaces, and every line but the last ends in two spaces and a
    // newline, a Markdown hard break, so the lines render one under another; lines A and B give
    // two spaces, A, two spaces, a newline, two spaces, B.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += QStringLiteral("  ") + lines[i];
        if (i + 1 < lines.size())
            text += QStringLiteral("  \n");
    }
    return text;
}

void DialogService::showAbout(QWidget *parent, const ColorScheme &scheme, QWidget *focus)
{
    // Built directly rather than through makeDialog because its title is a widget with the icon;
    // setting the window title first keeps setTitleWidget from putting its fallback title in.
    auto *dialog = new ModalDialog(parent, scheme, true);
    dialog->setWindowTitle(QStringLiteral("About Quillory"));
    dialog->setFocusReturn(focus);

    auto *title = new QWidget(dialog);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    auto *icon = new QLabel(title);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setFixedSize(36, 36);
    // The pixmap is scaled to 36 logical pixels times the screen's ratio and tagged with that
    // ratio, so at a ratio of 2 it holds 72 by 72 pixels yet lays out at 36 by 36.
    const qreal dpr = parent->devicePixelRatioF();
    QPixmap pixmap(QStringLiteral(":/assets/icon/quillory-logo-white-black-icon.png"));
    pixmap = pixmap.scaled(QSize(36, 36) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(dpr);
    icon->setPixmap(pixmap);
    icon->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(QStringLiteral("Quillory"), title);
    name->setObjectName(QStringLiteral("dialogTitle"));
    QFont font = name->font();
    font.setPixelSize(22);
    name->setFont(font);
    titleRow->addWidget(icon);
    titleRow->addWidget(name);
    titleRow->addStretch(1);
    dialog->setTitleWidget(title);

    auto *body = new QTextBrowser(dialog);
    body->setObjectName(QStringLiteral("aboutText"));
    // The fixed box is sized to hold the whole About text, so it never needs to scroll.
    body->setFixedSize(370, 140);
    // The text fits its box: the keyboard stays on the row of buttons.
    body->setFocusPolicy(Qt::NoFocus);
    body->setFrameShape(QFrame::NoFrame);
    // Clicked links neither move this browser nor open by themselves; they only reach the
    // anchorClicked handler below.
    body->setOpenLinks(false);
    body->setOpenExternalLinks(false);
    QPalette pal = body->palette();
    // Base and Text set the box's background and default text; the loop below still sets every
    // fragment's colour itself.
    pal.setColor(QPalette::Base, scheme.surface);
    pal.setColor(QPalette::Text, scheme.onSurface);
    pal.setColor(QPalette::Link, scheme.primary);
    body->setPalette(pal);
    body->setMarkdown(aboutText(QDate::currentDate().year()));
    // The importer colours links from the application palette: paint them in the
    // theme's primary colour, and the rest in on-surface.
    QTextCursor cursor(body->document());
    for (QTextBlock block = body->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format;
            // Every fragment gets an explicit foreground, so link fragments take primary and all
            // other text on-surface, whatever the importer chose.
            format.setForeground(fragment.charFormat().isAnchor() ? scheme.primary : scheme.onSurface);
            // The cursor selects exactly one fragment, from its position to position plus length,
            // and merging changes only the foreground, keeping bold, anchors and the rest.
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
    // Empty addresses are skipped; the others go to the platform layer, which opens them outside
    // the application.
    QObject::connect(body, &QTextBrowser::anchorClicked, body, [](const QUrl &url) {
        if (!url.isEmpty())
            Platform::instance().openUrl(url);
    });
    dialog->setBodyWidget(body);
    // OK answers 0, hands the focus back when clicked and is the first focus; this dialog is not
    // guarded.
    dialog->setInitialFocus(dialog->addButton(QStringLiteral("OK"), 0, true));
    dialog->present();
}

} // namespace quillory
