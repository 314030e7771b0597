// SPDX-License-Identifier: MIT
// bench_gendoc SIZE OUT.md [SEED]: writes the deterministic benchmark document.
// bench_gendoc --shape wide-table|one-line|footnotes|data-image [SIZE] OUT.md:
// writes one of the oddly shaped documents.
#include "docgen.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// The --shape form takes an optional size and always ends with the output path. The plain form
// takes a size, a path and an optional seed. Usage and size errors exit with 2, write errors with
// 1, and success with 0.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    // --shape is recognised only as the first argument and only when at least one more argument
    // follows.
    if (args.size() >= 3 && args.at(1) == QLatin1String("--shape")) {
        quillory::bench::Shape shape{};
        // args includes the program name, so 4 entries mean --shape NAME OUT and 5 add a SIZE.
        if (!quillory::bench::parseShape(args.at(2), &shape) || args.size() < 4 || args.size() > 5) {
            std::fputs("Usage: bench_gendoc --shape wide-table|one-line|footnotes|data-image [SIZE] OUT.md\n"
                       "  SIZE: bytes (for footnotes: their count), with k/KB or m/MB\n",
                       stderr);
            return 2;
        }
        // Without a SIZE, the shape's default is used; one-line, for example, gives 5 MiB.
        std::int64_t size = quillory::bench::defaultShapeSize(shape);
        if (args.size() == 5) {
            size = quillory::bench::parseSize(args.at(3));
            if (size <= 0) {
                std::fprintf(stderr, "bench_gendoc: not a size: %s\n", qPrintable(args.at(3)));
                return 2;
            }
        }
        // The output path is the last argument whether or not a SIZE was given.
        QFile out(args.back());
        const QByteArray doc = quillory::bench::generateShape(shape, size);
        // A short write or a failed flush counts as a failed write.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(doc) != doc.size() ||
            !out.flush()) {
            std::fprintf(stderr, "bench_gendoc: cannot write %s: %s\n", qPrintable(args.back()),
                         qPrintable(out.errorString()));
            return 1;
        }
        return 0;
    }
    if (args.size() < 3 || args.size() > 4) {
        std::fputs("Usage: bench_gendoc SIZE OUT.md [SEED]\n       bench_gendoc --shape "
                   "wide-table|one-line|footnotes|data-image [SIZE] OUT.md\n  SIZE: bytes, or with k/KB or "
                   "m/MB (10KB, 1MB, 10MB)\n",
                   stderr);
        return 2;
    }
    const std::int64_t size = quillory::bench::parseSize(args.at(1));
    if (size <= 0) {
        std::fprintf(stderr, "bench_gendoc: not a size: %s\n", qPrintable(args.at(1)));
        return 2;
    }
    // A seed that is not a number reads as 0, which the generator treats as 1, the same as the
    // default.
    const std::uint32_t seed = args.size() == 4 ? args.at(3).toUInt() : 1;
    QFile out(args.at(2));
    // The file is opened before the document is generated, so a bad path fails without generating
    // anything.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "bench_gendoc: cannot write %s: %s\n", qPrintable(args.at(2)),
                     qPrintable(out.errorString()));
        return 1;
    }
    const QByteArray doc = quillory::bench::generateMarkdown(size, seed);
    if (out.write(doc) != doc.size() || !out.flush()) {
        std::fprintf(stderr, "bench_gendoc: write failed: %s\n", qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
