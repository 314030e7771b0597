// SPDX-License-Identifier: MIT
// bench_preview [SIZE...]: figures of the rendered view for generated documents.
//   parse+build  parse the Markdown and build the whole preview document, as the view
//                does: the parse runs on a worker thread and hands the nodes over as
//                they are finished (median of 5); then, for reference, the parse and
//                the build one after the other on this thread
//   redraw       setMarkdown on a shown view until its first screen is painted, as
//                when switching from edit to view mode (median of 5)
//   first screen reading the file, parsing, building the first slice and painting
//                the first screen of a fresh window
//   longest stall the longest time the event loop was blocked while the rest of the
//                document was built in slices and laid out ahead of the reader (BENCH_VERBOSE=1 lists
//                every stall over 50 ms)
// BENCH_FILE=doc.md measures that document in place of the generated one;
// BENCH_RUNS sets how many times the parse+build and redraw figures are taken (5;
// 0: only the first screen);
// BENCH_TIMEOUT_S gives up waiting for a build and layout after that many seconds (300).
#include "docgen.h"

#include "app/startup.h"
#include "markdown/markdowndocument.h"
#include "markdown/markdownparser.h"
#include "preview/previewdocumentbuilder.h"
#include "preview/previewview.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace quillory;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Processor time of this thread, in milliseconds: unlike wall time it does not
// count the time other processes had the core.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Parse and build as the view does; returns the wall time. `cpuMs` is the processor
// time of this thread.
double parseAndBuild(const QString &markdown, double *cpuMs)
{
    const long faultsStart = minorFaults();
    const double cpuStart = threadCpuMs();
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
    builder.start(MarkdownDocument::parseInBackground(markdown));
    builder.buildAll();
    *cpuMs = threadCpuMs() - cpuStart;
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        std::printf("  %ld page faults\n", minorFaults() - faultsStart);
    return timer.nsecsElapsed() / 1e6;
}

// The parse, then the build, on this thread; returns the time of each.
std::pair<double, double> parseThenBuild(const QString &markdown)
{
    QElapsedTimer timer;
    timer.start();
    auto nodes = MarkdownParser::parse(markdown);
    const double parse = timer.nsecsElapsed() / 1e6;
    QTextDocument document;
    PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
    builder.start(std::move(nodes));
    builder.buildAll();
    return {parse, timer.nsecsElapsed() / 1e6 - parse};
}

// Runs the event loop until the view's build is done and its layout rests (it lays
// out a few screens ahead of the reader); returns the longest gap between two turns of the loop.
double longestStall(PreviewView &view)
{
    const bool verbose = qEnvironmentVariableIsSet("BENCH_VERBOSE");
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    const qint64 timeoutNs = qint64(qEnvironmentVariableIntValue("BENCH_TIMEOUT_S") > 0
                                        ? qEnvironmentVariableIntValue("BENCH_TIMEOUT_S")
                                        : 300) *
                             1'000'000'000;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (verbose && now - last > 50'000'000)
            std::printf("  stall %.1f ms at %.1f ms (%s)\n", (now - last) / 1e6, now / 1e6,
                        view.isBuilding() ? "building" : "laying out");
        longest = std::max(longest, now - last);
        last = now;
        if (!view.isBuilding() && !view.isLayingOut())
            QCoreApplication::exit(0);
        if (now > timeoutNs) {
            std::printf("  not built and laid out after %.0f s: given up\n", timeoutNs / 1e9);
            QCoreApplication::exit(0);
        }
    });
    tick.start();
    QCoreApplication::exec();
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    return longest / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tuneMemoryAllocator(); // as the application does at start-up
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {u"1MB"_qs, u"10MB"_qs};

    for (const QString &sizeText : sizes) {
        const std::int64_t size = bench::parseSize(sizeText);
        QString markdown = bench::generateMarkdownText(size);
        if (qEnvironmentVariableIsSet("BENCH_FILE")) {
            // Another document to measure, in place of the generated one.
            QFile file(qEnvironmentVariable("BENCH_FILE"));
            if (file.open(QIODevice::ReadOnly))
                markdown = QString::fromUtf8(file.readAll());
        }
        std::printf("== %s (%lld bytes)\n", qPrintable(sizeText), static_cast<long long>(size));

        std::vector<double> totals;
        std::vector<double> cpus;
        std::vector<double> parses;
        std::vector<double> builds;
        const int runs =
            qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
        for (int i = 0; i < runs; ++i) {
            double cpu = 0;
            totals.push_back(parseAndBuild(markdown, &cpu));
            cpus.push_back(cpu);
            const auto [parse, build] = parseThenBuild(markdown);
            parses.push_back(parse);
            builds.push_back(build);
        }
        if (runs > 0)
            std::printf("parse+build      %8.1f ms, processor time of this thread %.1f ms\n", median(totals),
                        median(cpus));
        if (runs > 0)
            std::printf("  one after the other: parse %.1f ms, build %.1f ms\n", median(parses),
                        median(builds));
        if (qEnvironmentVariableIsSet("BENCH_BUILD_ONLY"))
            continue;

        if (runs > 0) {
            PreviewView view;
            view.resize(1024, 640);
            view.show();
            QCoreApplication::processEvents();
            std::vector<double> redraws;
            std::vector<double> stalls;
            for (int i = 0; i < runs; ++i) {
                QElapsedTimer timer;
                timer.start();
                view.setMarkdown(markdown + QString(i, QLatin1Char(' ')), std::nullopt);
                view.viewport()->repaint();
                redraws.push_back(timer.nsecsElapsed() / 1e6);
                stalls.push_back(longestStall(view));
            }
            std::printf("redraw (edit->view) %5.1f ms, then longest stall %.1f ms\n", median(redraws),
                        median(stalls));
        }

        {
            QTemporaryDir dir;
            const QString path = dir.filePath(u"doc.md"_qs);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(markdown.toUtf8());
            file.close();
            QElapsedTimer timer;
            timer.start();
            PreviewView view;
            view.resize(1024, 640);
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            view.setMarkdown(QString::fromUtf8(in.readAll()), path);
            view.show();
            view.viewport()->repaint();
            const double first = timer.nsecsElapsed() / 1e6;
            const double stall = longestStall(view);
            std::printf("first screen     %8.1f ms, then longest stall %.1f ms, whole build %.1f ms\n", first,
                        stall, timer.nsecsElapsed() / 1e6);
        }
    }
    return 0;
}
