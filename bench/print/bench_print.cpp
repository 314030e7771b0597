// SPDX-License-Identifier: MIT
// Time to build the printout PDF, in process: the rendered 1 MB benchmark
// document, its source listing, and the GFM spec text.
// Usage: bench_print [RUNS] [SPEC.txt]
#include "docgen.h"
#include "print/printservice.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace quillory;

namespace {

// Builds the PDF `runs` times and times each call on its own, in milliseconds. The first failure
// prints its message and ends the process with status 1.
void measure(const char *name, int runs, const std::function<Either<QByteArray>()> &build)
{
    std::vector<double> times;
    qsizetype bytes = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const Either<QByteArray> result = build();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (result.isLeft()) {
            std::fprintf(stderr, "%s failed: %s\n", name, qPrintable(result.leftValue()));
            std::exit(1);
        }
        // Only the last run's PDF size is kept; every run builds the same input.
        bytes = result.rightValue().size();
    }
    // After sorting, front() is the minimum and index size/2 is the median. With 5 runs that is
    // times[2]; with 4 runs it is also times[2], the upper middle value.
    std::sort(times.begin(), times.end());
    std::printf("%-32s min %8.1f ms  median %8.1f ms  (%d runs, PDF %lld KB)\n", name, times.front(),
                times[times.size() / 2], runs, static_cast<long long>(bytes / 1024));
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object exists, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A missing count gives 5. A zero, negative or non-numeric one (atoi gives 0) becomes 1, so
    // `times` in measure is never empty.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QElapsedTimer fonts;
    fonts.start();
    // Fonts are set up and timed before any build, so this one-time cost stays out of the first
    // measured run.
    if (const QString error = PrintService::ensureFonts(); !error.isEmpty()) {
        std::fprintf(stderr, "fonts: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%-32s %8.1f ms (once per process)\n", "font cache", double(fonts.nsecsElapsed()) / 1e6);

    // The rendered and source-listing rows get the same generated text, so they compare on equal
    // input.
    const QString doc = bench::generateMarkdownText(1024 * 1024);
    measure("rendered, 1 MB document", runs,
            [&] { return PrintService::buildMarkdownDocument(doc, QStringLiteral("bench.md")); });
    measure("source listing, 1 MB document", runs,
            [&] { return PrintService::buildSourceDocument(doc, QStringLiteral("bench.md")); });
    // This row runs only when a second argument names a file; a file that cannot be read ends with
    // status 1. The size in its label is fixed text, not measured.
    if (argc > 2) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const QString spec = QString::fromUtf8(file.readAll());
        measure("rendered, GFM spec (212 KB)", runs,
                [&] { return PrintService::buildMarkdownDocument(spec, QStringLiteral("spec.txt")); });
    }
    return 0;
}
