// SPDX-License-Identifier: MIT
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace quillory {

namespace {

// What runs where no window system dialogs are wanted (tools, tests that do not
// install their own platform): every dialog is cancelled.
class HeadlessPlatform : public Platform
{
public:
    QCoro::Task<std::optional<QString>> chooseOpenFile(QWidget *, QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> chooseSaveFile(QWidget *, QString, QString, QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<PrintOutcome> printPdf(QWidget *, QByteArray, QString) override
    {
        co_return PrintOutcome{false, QStringLiteral("Printing is not available.")};
    }
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    void exit(int code) override { QCoreApplication::exit(code); }
};

Platform *g_override = nullptr;
Platform *g_default = nullptr;

} // namespace

Platform &Platform::instance()
{
    if (g_override)
        return *g_override;
    if (g_default)
        return *g_default;
    static HeadlessPlatform headless;
    return headless;
}

void Platform::setInstance(Platform *platform)
{
    g_override = platform;
}

void Platform::setDefaultInstance(Platform *platform)
{
    g_default = platform;
}

} // namespace quillory
