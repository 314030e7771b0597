// SPDX-License-Identifier: MIT
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class QWidget;

namespace quillory {

// What the tests cannot drive: native file dialogs, the system print dialog, the
// URL launcher and process exit. The application uses QtPlatform; tests install
// their own implementation with setInstance().
class Platform
{
public:
    virtual ~Platform() = default;

    // Native "open file" dialog with one type filter (e.g. "Markdown (*.md *.markdown)").
    // Empty when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget *parent, QString title,
                                                               QString filter) = 0;
    // Native "save as" dialog with a suggested file name. The dialog asks before
    // replacing an existing file. Empty when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget *parent, QString title,
                                                               QString suggestedName, QString filter) = 0;

    struct PrintOutcome
    {
        bool printed = false; // false: the user cancelled the dialog
        QString error;        // set when the print job failed
    };
    // Shows the system print dialog for a finished PDF and sends it to the chosen
    // printer (or writes it unchanged to the chosen file).
    virtual QCoro::Task<PrintOutcome> printPdf(QWidget *parent, QByteArray pdf, QString title) = 0;

    // Opens a URI with the system's default handler; false when nothing took it.
    virtual bool openUrl(const QUrl &url) = 0;

    // Ends the process with the given code.
    virtual void exit(int code) = 0;

    // The platform in force: the one a test installed, else the default. Until the
    // application installs Qt's (QtPlatform::install()), the default is headless:
    // its dialogs answer "cancelled" and nothing is printed.
    static Platform &instance();
    // Replaces the platform (tests); the caller keeps ownership. nullptr restores the default.
    static void setInstance(Platform *platform);
    // Sets the default platform; the caller keeps ownership.
    static void setDefaultInstance(Platform *platform);
};

} // namespace quillory
