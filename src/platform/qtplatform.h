// SPDX-License-Identifier: MIT
#pragma once

#include "platform/platform.h"

namespace quillory {

// The real platform: Qt's file dialogs, QPrintDialog with a CUPS job, QDesktopServices.
class QtPlatform : public Platform
{
public:
    QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget *parent, QString title,
                                                       QString filter) override;
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget *parent, QString title, QString suggestedName,
                                                       QString filter) override;
    QCoro::Task<PrintOutcome> printPdf(QWidget *parent, QByteArray pdf, QString title) override;
    bool openUrl(const QUrl &url) override;
    void exit(int code) override;

    // Makes Qt's platform the application's default.
    static void install();
};

} // namespace quillory
