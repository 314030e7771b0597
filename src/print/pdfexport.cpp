// SPDX-License-Identifier: MIT
#include "print/pdfexport.h"

#include "documents/fileservice.h"
#include "print/printservice.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace quillory {

namespace {

int fail(const QString &reason)
{
    std::fputs(qPrintable(QStringLiteral("Unable to export: ") + reason + QLatin1Char('\n')), stderr);
    return 1;
}

// The file service's own refusals already name the file; the system's reasons do not.
QString readFailure(const QString &input, const QString &reason)
{
    if (reason.startsWith(QLatin1Char('"') + input + QLatin1Char('"')))
        return reason;
    return QStringLiteral("Cannot read %1: %2").arg(input, reason);
}

// Why the PDF must not be written to `output`, if anything. The checks follow
// symlinks, as the write does: a link is written through to its target.
std::optional<QString> refusalToWrite(const QString &output, const QString &input)
{
    struct stat out;
    if (::stat(QFile::encodeName(output).constData(), &out) != 0) {
        if (errno == ENOENT)
            return std::nullopt; // a new name; a missing folder is the write's to report
        return QStringLiteral("Cannot write %1: %2")
            .arg(output, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Compared as files, not as spellings: "./in.md", a symlink or a hard link to
    // the input would otherwise replace the Markdown with its own printout.
    struct stat in;
    if (::stat(QFile::encodeName(input).constData(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
        return QStringLiteral("Cannot write %1: it is the same file as the input %2.").arg(output, input);
    }
    if (S_ISDIR(out.st_mode))
        return QStringLiteral("Cannot write %1: it is a folder.").arg(output);
    // The save would rename a regular file over a device, pipe or socket and so
    // delete it; writing into one is no export either.
    if (!S_ISREG(out.st_mode))
        return QStringLiteral("Cannot write %1: it is not a regular file, but a device, pipe or socket.")
            .arg(output);
    return std::nullopt;
}

} // namespace

int PdfExport::run(const QStringList &args)
{
    const bool source = args.size() == 3 && args[1] == QLatin1String("--source");
    if (!(args.size() == 2 || source) || args.constFirst().isEmpty() || args.constLast().isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString output = args.constFirst();
    const QString input = args.constLast();

    // Read as the window reads a document: special files refused before they are
    // opened, the same size limit and the same UTF-8 check.
    const Either<QString> read = FileService::readText(input);
    if (read.isLeft())
        return fail(readFailure(input, read.leftValue()));
    if (auto refusal = refusalToWrite(output, input))
        return fail(*refusal);

    const QString &text = read.rightValue();
    const QString title = PrintService::documentTitle(input);
    const Either<QByteArray> result =
        source ? PrintService::buildSourceDocument(text, title)
               : PrintService::buildMarkdownDocument(text, title, QFileInfo(input).absoluteFilePath());
    if (result.isLeft())
        return fail(result.leftValue());
    const QByteArray &pdf = result.rightValue();

    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(output, out.errorString()));
    return 0;
}

} // namespace quillory
