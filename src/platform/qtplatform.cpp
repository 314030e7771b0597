// SPDX-License-Identifier: MIT
#include "platform/qtplatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTimer>

#include <cups/cups.h>

#include <coroutine>
#include <memory>

namespace quillory {

void QtPlatform::install()
{
    static QtPlatform platform;
    Platform::setDefaultInstance(&platform);
}

namespace {

// Waits for a dialog shown with open() to finish, and answers its result code. The
// caller keeps the dialog alive while it reads the answer and deletes it after: a
// dialog deleted on close is gone before a queued resume could read it, and the wait
// would never end. If the dialog is taken down with its parent, the wait ends as a
// cancel. The coroutine resumes from the event loop, never from inside the dialog's
// own done().
class DialogEnd
{
public:
    explicit DialogEnd(QDialog *dialog) : m_dialog(dialog) {}

    bool await_ready() const noexcept { return m_dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        auto end = [this, waiting](int result) {
            QObject::disconnect(m_finished);
            QObject::disconnect(m_destroyed);
            m_result = result;
            QTimer::singleShot(0, QCoreApplication::instance(), [waiting] { waiting.resume(); });
        };
        m_finished = QObject::connect(m_dialog.data(), &QDialog::finished, end);
        m_destroyed =
            QObject::connect(m_dialog.data(), &QObject::destroyed, [end] { end(QDialog::Rejected); });
    }
    int await_resume() const noexcept { return m_result; }

private:
    QPointer<QDialog> m_dialog;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
    int m_result = QDialog::Rejected;
};

// Shows a file dialog and answers the chosen path, or nothing when it was cancelled.
QCoro::Task<std::optional<QString>> chooseFile(QFileDialog *shown)
{
    QPointer<QFileDialog> dialog = shown;
    dialog->open();
    const int result = co_await DialogEnd(dialog.data());
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().constFirst();
    delete dialog.data();
    co_return chosen;
}

} // namespace

QCoro::Task<std::optional<QString>> QtPlatform::chooseOpenFile(QWidget *parent, QString title, QString filter)
{
    auto *dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    co_return co_await chooseFile(dialog);
}

QCoro::Task<std::optional<QString>> QtPlatform::chooseSaveFile(QWidget *parent, QString title,
                                                               QString suggestedName, QString filter)
{
    auto *dialog = new QFileDialog(parent, title, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    co_return co_await chooseFile(dialog);
}

namespace {

// Sends the finished PDF to a CUPS queue as one job named `title`. The pages are
// US Letter whatever paper the dialog chose, so the job says so.
QString submitCupsJob(const QPrinter &printer, const QByteArray &pdf, const QString &title)
{
    const QByteArray fullName = printer.printerName().toUtf8();
    const qsizetype slash = fullName.indexOf('/');
    const QByteArray name = slash < 0 ? fullName : fullName.left(slash);
    const QByteArray instance = slash < 0 ? QByteArray() : fullName.mid(slash + 1);
    const QByteArray jobTitle = title.toUtf8();

    cups_option_t *options = nullptr;
    int count = 0;
    // The queue's own defaults (an instance's saved options) first, ours on top.
    if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.constData(),
                                             instance.isEmpty() ? nullptr : instance.constData())) {
        for (int i = 0; i < dest->num_options; ++i)
            count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
        cupsFreeDests(1, dest);
    }
    count = cupsAddOption("media", "na_letter_8.5x11in", count, &options);
    count = cupsAddOption("copies", QByteArray::number(printer.copyCount()).constData(), count, &options);
    count = cupsAddOption("collate", printer.collateCopies() ? "true" : "false", count, &options);
    const char *sides = "one-sided";
    if (printer.duplex() == QPrinter::DuplexLongSide)
        sides = "two-sided-long-edge";
    else if (printer.duplex() == QPrinter::DuplexShortSide)
        sides = "two-sided-short-edge";
    if (printer.duplex() != QPrinter::DuplexAuto)
        count = cupsAddOption("sides", sides, count, &options);
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        const QByteArray range =
            QByteArray::number(printer.fromPage()) + '-' + QByteArray::number(printer.toPage());
        count = cupsAddOption("page-ranges", range.constData(), count, &options);
    }

    QString error;
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name.constData(), jobTitle.constData(), count, options);
    cupsFreeOptions(count, options);
    if (job <= 0)
        return QString::fromUtf8(cupsLastErrorString());
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.constData(), job, jobTitle.constData(), CUPS_FORMAT_PDF,
                          1) != HTTP_STATUS_CONTINUE) {
        error = QString::fromUtf8(cupsLastErrorString());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
        return error;
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE)
        error = QString::fromUtf8(cupsLastErrorString());
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.constData()) > IPP_STATUS_OK_EVENTS_COMPLETE &&
        error.isEmpty())
        error = QString::fromUtf8(cupsLastErrorString());
    if (!error.isEmpty())
        cupsCancelJob2(CUPS_HTTP_DEFAULT, name.constData(), job, 0);
    return error;
}

} // namespace

QCoro::Task<Platform::PrintOutcome> QtPlatform::printPdf(QWidget *parent, QByteArray pdf, QString title)
{
    // The printer outlives the dialog that points at it.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(title);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), parent);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog->open();
    const int result = co_await DialogEnd(dialog.data());
    delete dialog.data();
    if (result != QDialog::Accepted)
        co_return PrintOutcome{false, {}};

    if (printer->outputFormat() == QPrinter::PdfFormat) {
        // "Print to file": the document exactly as built.
        QSaveFile file(printer->outputFileName());
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
            co_return PrintOutcome{
                false,
                QStringLiteral("Cannot write %1: %2").arg(printer->outputFileName(), file.errorString())};
        co_return PrintOutcome{true, {}};
    }
    const QString error = submitCupsJob(*printer, pdf, title);
    co_return PrintOutcome{error.isEmpty(), error};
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
