// SPDX-License-Identifier: MIT
// Opening a 10 MB document file in edit mode, as the open flows do (the file
// service reads it, the screen installs it): the longest time the window could
// not react until the text is in the editor and fully coloured, and how long
// that took in all.
//
// Two probes watch the event loop. The input probe is a pipe that always has a
// byte to read: the event loop serves it on every turn, as it serves the
// window system's input, so its longest gap is the longest a key press could
// have waited. The timer probe is a 1 ms timer; the event loop may serve due
// timers only every other turn while posted work is pending, so its gaps can
// span two turns and overstate the wait. Each gap also has its CPU time, which
// tells work of ours from the scheduler giving the core to another process.
// BENCH_VERBOSE=1 lists every input gap over 50 ms (or over 25 ms of CPU time)
// with the events delivered in it.
#include "benchscreen.h"
#include "docgen.h"
#include "documents/fileservice.h"
#include "editor/codeeditor.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

using namespace quillory;

namespace {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Times each event delivered on the top level, so a stall can be traced to the
// work that caused it.
class TimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Delivery
    {
        int type;
        QByteArray receiver;
        qint64 cpuNs;
    };
    std::vector<Delivery> sinceLastInput;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const qint64 before = threadCpuNs();
        const int type = event->type();
        const QByteArray name = receiver->metaObject()->className();
        const bool result = QApplication::notify(receiver, event);
        const qint64 spent = threadCpuNs() - before;
        if (spent > 500'000)
            sinceLastInput.push_back({type, name, spent});
        --m_depth;
        return result;
    }

private:
    int m_depth = 0;
};

// The longest gap between two calls of tick(), in wall and CPU time.
struct Probe
{
    const QElapsedTimer *clock = nullptr;
    qint64 lastWall = 0;
    qint64 lastCpu = 0;
    qint64 longestWall = 0;
    qint64 cpuOfLongestWall = 0;
    qint64 longestCpu = 0;

    void start(const QElapsedTimer *c)
    {
        clock = c;
        lastWall = clock->nsecsElapsed();
        lastCpu = threadCpuNs();
    }
    // The gap that ended now: wall and CPU time.
    std::pair<qint64, qint64> tick()
    {
        const qint64 wall = clock->nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        const std::pair<qint64, qint64> gap{wall - lastWall, cpu - lastCpu};
        if (gap.first > longestWall) {
            longestWall = gap.first;
            cpuOfLongestWall = gap.second;
        }
        longestCpu = std::max(longestCpu, gap.second);
        lastWall = wall;
        lastCpu = cpu;
        return gap;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const qint64 size = argc > 1 ? bench::parseSize(QString::fromLocal8Bit(argv[1])) : 10 * 1024 * 1024;
    bench::BenchScreen b;
    MarkdownEditorScreenState *screen = b.screen;
    screen->toggleMode();
    QCoreApplication::processEvents();
    const QString text = bench::generateMarkdownText(size);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bench.md"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0)
            return 2;
    }
    const bool verbose = qEnvironmentVariableIsSet("BENCH_VERBOSE");

    QElapsedTimer clock;
    Probe input, timer;

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 2;
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    QSocketNotifier readable(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char buffer[64];
        while (read(pipeEnds[0], buffer, sizeof buffer) > 0) {
        }
        const auto [wall, cpu] = input.tick();
        if ((wall > 50'000'000 || cpu > 25'000'000) && verbose) {
            std::printf(
                "  gap of %.1f ms (%.1f ms of it on the CPU) ending at %.0f ms (loading %d, colouring %d):\n",
                wall / 1e6, cpu / 1e6, clock.nsecsElapsed() / 1e6, int(screen->codeEditor()->isLoading()),
                int(!screen->codeEditor()->highlighter()->isIdle()));
            for (const auto &d : app.sinceLastInput)
                std::printf("    event %d to %s: %.1f ms\n", d.type, d.receiver.constData(), d.cpuNs / 1e6);
        }
        app.sinceLastInput.clear();
        (void)!write(pipeEnds[1], "x", 1);
    });

    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { timer.tick(); });

    qint64 loadedAt = -1, colouredAt = -1;
    QObject::connect(screen->codeEditor(), &CodeEditor::loaded, [&] { loadedAt = clock.nsecsElapsed(); });
    clock.start();
    input.start(&clock);
    timer.start(&clock);
    ticker.start();
    (void)!write(pipeEnds[1], "x", 1);
    // As the open flows do: the file is read (in pieces), then installed.
    qint64 readAt = -1;
    auto open = [&]() -> QCoro::Task<> {
        const Either<FileData> read = co_await FileService::readTextInPieces(path);
        readAt = clock.nsecsElapsed();
        if (read.isLeft()) {
            std::printf("reading failed: %s\n", qPrintable(read.leftValue()));
            std::exit(2);
        }
        const qint64 before = clock.nsecsElapsed();
        screen->updateState(read.rightValue().text, path, false);
        std::printf("updateState call itself: %.1f ms\n", (clock.nsecsElapsed() - before) / 1e6);
    };
    QTimer::singleShot(0, [&] { open(); });
    while (colouredAt < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (loadedAt >= 0 && screen->codeEditor()->highlighter()->isIdle())
            colouredAt = clock.nsecsElapsed();
    }
    std::printf("%lld bytes: file read after %.0f ms, text in the editor after %.0f ms, fully coloured after "
                "%.0f ms\n",
                (long long)size, readAt / 1e6, loadedAt / 1e6, colouredAt / 1e6);
    std::printf("longest stall of the window (input probe): %.1f ms wall, %.1f ms of it on the CPU; "
                "most CPU time in one gap %.1f ms\n",
                input.longestWall / 1e6, input.cpuOfLongestWall / 1e6, input.longestCpu / 1e6);
    std::printf(
        "longest gap of the 1 ms timer: %.1f ms wall, %.1f ms of it on the CPU; longest colouring slice "
        "%.1f ms\n",
        timer.longestWall / 1e6, timer.cpuOfLongestWall / 1e6,
        screen->codeEditor()->highlighter()->longestSliceMs());

    const bool same = screen->editorText() == text;
    std::printf("text intact: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
