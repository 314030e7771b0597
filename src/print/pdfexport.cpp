#include "print/pdfexport.h"

#include "print/printservice.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <cstdio>

namespace quillory {

namespace {

int fail(const QString &reason)
{
    std::fputs(qPrintable(QStringLiteral("Unable to print: ") + reason + QLatin1Char('\n')), stderr);
    return 1;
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

    QFile in(input);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(input, in.errorString()));
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Cannot read %1: %2").arg(input, in.errorString()));
    // UTF-8 like every document; a leading byte-order mark is dropped.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);

    const QString title = PrintService::documentTitle(input);
    const PdfResult result = source ? PrintService::buildSourceDocument(text, title)
                                    : PrintService::buildMarkdownDocument(text, title);
    if (!result.ok())
        return fail(result.error);

    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly) || out.write(result.pdf) != result.pdf.size() || !out.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(output, out.errorString()));
    return 0;
}

} // namespace quillory
