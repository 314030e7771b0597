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
//   reveal       once the layout rests at the top, a link to the last heading of the
//                document: the time until that heading is on screen, and the longest stall
//                meanwhile; then until the text passed over is laid out in the background;
//                for reference, laying the document out up to the heading in one go
// BENCH_FILE=doc.md measures that document in place of the generated one;
// BENCH_RUNS sets how many times the parse+build and redraw figures are taken (5;
// 0: only the first screen);
// BENCH_TIMEOUT_S gives up waiting for a build and layout after that many seconds (300).
#include "docgen.h"

#include "app/startup.h"
#include "markdown/markdowndocument.h"
#include "markdown/markdownparser.h"
#include "preview/previewpane.h"
#include "preview/previewview.h"
#include "render/previewdocumentbuilder.h"
#include "render/previewlinks.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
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

// The last heading of the shown document and its anchor.
std::pair<QTextBlock, QString> lastHeading(const PreviewView &view)
{
    for (QTextBlock block = view.document()->lastBlock(); block.isValid(); block = block.previous()) {
        if (block.blockFormat().headingLevel() > 0)
            return {block, PreviewLinks::slugify(block.text())};
    }
    return {};
}

// A pane showing `markdown` in a shown window, its layout at rest at the top.
std::unique_ptr<PreviewPane> restingPane(const QString &markdown)
{
    auto pane = std::make_unique<PreviewPane>(ColorScheme::light(), [] { return std::optional<QString>(); });
    pane->resize(1024, 640);
    pane->setActive(true);
    pane->show();
    QCoreApplication::processEvents();
    bool finished = false;
    QObject::connect(pane.get(), &PreviewPane::renderFinished, [&finished] { finished = true; });
    pane->setSource(markdown, 1); // the first text of a pane with no owner
    pane->view()->finishBuild();
    while (!finished || pane->view()->isLayingOut())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(pane.get(), &PreviewPane::renderFinished, nullptr, nullptr);
    return pane;
}

// A link to the last heading, from the top of a document whose layout rests:
// prints the time until the heading is on screen and the longest stall meanwhile.
void revealNearTheEnd(const QString &markdown)
{
    std::unique_ptr<PreviewPane> pane = restingPane(markdown);
    PreviewView *view = pane->view();
    const auto found = lastHeading(*view);
    const QTextBlock heading = found.first;
    if (!heading.isValid()) {
        std::printf("reveal           no heading to go to\n");
        return;
    }
    const int laidOut = view->laidOutTo();
    const QScrollBar *bar = view->verticalScrollBar();
    const auto onScreen = [&] {
        // Asking for the place of a block not laid out yet would lay it out.
        if (view->laidOutTo() <= heading.position() || heading.layout()->lineCount() == 0)
            return false;
        const QRectF rect = view->blockRect(heading);
        return rect.top() >= bar->value() && rect.bottom() <= bar->value() + view->viewport()->height();
    };
    QElapsedTimer clock;
    clock.start();
    pane->scrollToAnchor(found.second);
    qint64 last = clock.nsecsElapsed();
    qint64 longest = last;
    bool shown = false;
    while (!shown && clock.nsecsElapsed() < 120'000'000'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        // Only a heading the view has painted counts, not one merely laid out.
        shown = onScreen() && !view->viewport()->visibleRegion().isEmpty();
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf(
        "reveal near end  %8.1f ms%s (laid out to %d of %d characters before), longest stall %.1f ms\n", ms,
        shown ? "" : " not shown: given up", laidOut, view->document()->characterCount(), longest / 1e6);
    // The text passed over is laid out in the background afterwards.
    longest = 0;
    last = clock.nsecsElapsed();
    while (view->hasLayoutGaps() && clock.nsecsElapsed() < 300'000'000'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    std::printf("  then the rest laid out after %.1f ms, longest stall %.1f ms\n", clock.nsecsElapsed() / 1e6,
                longest / 1e6);

    // For reference: the layout from where it rested up to the heading in one go.
    pane = restingPane(markdown);
    clock.restart();
    pane->view()->blockRect(lastHeading(*pane->view()).first);
    std::printf("  layout up to it in one go %.1f ms\n", clock.nsecsElapsed() / 1e6);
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
        revealNearTheEnd(markdown);
    }
    return 0;
}
