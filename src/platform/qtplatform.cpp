#include "platform/qtplatform.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>

namespace quillory {

namespace {

Platform *g_override = nullptr;

QtPlatform &qtPlatform()
{
    static QtPlatform platform;
    return platform;
}

} // namespace

Platform &Platform::instance()
{
    return g_override ? *g_override : qtPlatform();
}

void Platform::setInstance(Platform *platform)
{
    g_override = platform;
}

QCoro::Task<std::optional<QString>> QtPlatform::chooseOpenFile(QWidget *parent, QString title, QString filter)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

QCoro::Task<std::optional<QString>> QtPlatform::chooseSaveFile(QWidget *parent, QString title,
                                                               QString suggestedName, QString filter)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

QCoro::Task<Platform::PrintOutcome> QtPlatform::printPdf(QWidget *, QByteArray, QString)
{
    // The print dialog and the CUPS job live with printing (src/print).
    co_return PrintOutcome{false, QStringLiteral("Printing is not available.")};
}

bool QtPlatform::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void QtPlatform::exit(int code)
{
    QCoreApplication::exit(code);
}

} // namespace quillory
