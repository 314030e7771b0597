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
//
// BENCH_FILE=doc.md opens that document in place of the generated one;
// BENCH_VIEW=1 opens it in view mode (the editor hidden behind the rendered
// view). Afterwards the caret sits in the document's longest line and the
// process's processor time is taken over a few idle seconds (BENCH_IDLE_S, 4 by
// default) while the caret blinks.
#include "benchscreen.h"
#include "docgen.h"
#include "documents/fileservice.h"
#include "editor/codeeditor.h"
#include "editor/sourcepane.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTimer>

#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace quillory;

namespace {

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Processor time of the whole process (all threads), user and system.
qint64 processCpuNs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000'000 +
           (qint64(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000;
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
    const bool viewMode = qEnvironmentVariableIsSet("BENCH_VIEW");
    if (!viewMode)
        screen->toggleMode();
    QCoreApplication::processEvents();
    QString text;
    if (qEnvironmentVariableIsSet("BENCH_FILE")) {
        QFile in(qEnvironmentVariable("BENCH_FILE"));
        if (!in.open(QIODevice::ReadOnly))
            return 2;
        text = QString::fromUtf8(in.readAll());
    } else {
        text = bench::generateMarkdownText(size);
    }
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
                wall / 1e6, cpu / 1e6, clock.nsecsElapsed() / 1e6,
                int(screen->sourcePane()->editor()->isLoading()),
                int(!screen->sourcePane()->editor()->highlighter()->isIdle()));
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
    QObject::connect(screen->sourcePane()->editor(), &CodeEditor::loaded,
                     [&] { loadedAt = clock.nsecsElapsed(); });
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
    // A document that never finishes is given up on after BENCH_TIMEOUT_S seconds (300).
    const qint64 timeoutNs = qint64(qEnvironmentVariableIntValue("BENCH_TIMEOUT_S") > 0
                                        ? qEnvironmentVariableIntValue("BENCH_TIMEOUT_S")
                                        : 300) *
                             1'000'000'000;
    while (colouredAt < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (clock.nsecsElapsed() > timeoutNs) {
            std::printf("not loaded and coloured after %.0f s: given up\n", timeoutNs / 1e9);
            break;
        }
        if (loadedAt >= 0 && screen->sourcePane()->editor()->highlighter()->isIdle())
            colouredAt = clock.nsecsElapsed();
    }
    std::printf("%lld characters: file read after %.0f ms, text in the editor after %.0f ms, fully coloured "
                "after %.0f ms\n",
                (long long)text.size(), readAt / 1e6, loadedAt / 1e6, colouredAt / 1e6);
    std::printf("longest stall of the window (input probe): %.1f ms wall, %.1f ms of it on the CPU; "
                "most CPU time in one gap %.1f ms\n",
                input.longestWall / 1e6, input.cpuOfLongestWall / 1e6, input.longestCpu / 1e6);
    std::printf(
        "longest gap of the 1 ms timer: %.1f ms wall, %.1f ms of it on the CPU; longest colouring slice "
        "%.1f ms\n",
        timer.longestWall / 1e6, timer.cpuOfLongestWall / 1e6,
        screen->sourcePane()->editor()->highlighter()->longestSliceMs());

    // Idle: the caret in the longest line, blinking, nothing else to do.
    ticker.stop();
    readable.setEnabled(false);
    CodeEditor *editor = screen->sourcePane()->editor();
    if (!viewMode) {
        QTextBlock longest = editor->document()->firstBlock();
        for (QTextBlock block = longest; block.isValid(); block = block.next()) {
            if (block.length() > longest.length())
                longest = block;
        }
        QTextCursor caret(longest);
        caret.setPosition(longest.position() + longest.length() / 2);
        editor->setTextCursor(caret);
        editor->activateWindow();
        editor->setFocus();
    }
    const double idleSeconds =
        qEnvironmentVariableIsSet("BENCH_IDLE_S") ? qEnvironmentVariable("BENCH_IDLE_S").toDouble() : 4.0;
    {
        // The first second settles what the caret's move started.
        QElapsedTimer settle;
        settle.start();
        // (processEvents with a time limit never waits: it would spin and be measured.)
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    input.start(&clock);
    Probe idleTimer;
    idleTimer.start(&clock);
    QTimer idleTicker;
    idleTicker.setInterval(5);
    QObject::connect(&idleTicker, &QTimer::timeout, [&] { idleTimer.tick(); });
    idleTicker.start();
    const qint64 idleCpuStart = processCpuNs();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < qint64(idleSeconds * 1000))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double idleCpu = (processCpuNs() - idleCpuStart) / 1e6;
    std::printf(
        "idle %.1f s%s: processor time %.0f ms (%.1f %% of a core), longest gap of a 5 ms timer %.1f ms\n",
        idle.elapsed() / 1e3, viewMode ? " in view mode" : " with the caret blinking in the longest line",
        idleCpu, 100.0 * idleCpu / double(idle.elapsed()), idleTimer.longestWall / 1e6);

    const bool same = screen->sourcePane()->text() == text;
    std::printf("text intact: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
