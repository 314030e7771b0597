// Opening a 10 MB document in edit mode: the longest time the window could not
// react (the largest gap between ticks of a 1 ms timer) until the text is in the
// editor and fully coloured, and how long that took in all.
#include "benchscreen.h"
#include "docgen.h"
#include "editor/codeeditor.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace quillory;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 size = argc > 1 ? bench::parseSize(QString::fromLocal8Bit(argv[1])) : 10 * 1024 * 1024;
    bench::BenchScreen b;
    MarkdownEditorScreenState *screen = b.screen;
    screen->toggleMode();
    QCoreApplication::processEvents();
    const QString text = bench::generateMarkdownText(size);

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        if (now - lastTick > 50'000'000 && qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("  stall of %.1f ms ending at %.0f ms (loading %d, colouring %d)\n",
                        (now - lastTick) / 1e6, now / 1e6, int(screen->codeEditor()->isLoading()),
                        int(!screen->codeEditor()->highlighter()->isIdle()));
        lastTick = now;
    });
    qint64 loadedAt = -1, colouredAt = -1;
    QObject::connect(screen->codeEditor(), &CodeEditor::loaded, [&] { loadedAt = clock.nsecsElapsed(); });
    clock.start();
    ticker.start();
    QTimer::singleShot(0, [&] {
        const qint64 before = clock.nsecsElapsed();
        screen->updateState(text, QStringLiteral("/tmp/bench.md"), false);
        std::printf("updateState call itself: %.1f ms\n", (clock.nsecsElapsed() - before) / 1e6);
    });
    while (colouredAt < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (loadedAt >= 0 && screen->codeEditor()->highlighter()->isIdle())
            colouredAt = clock.nsecsElapsed();
    }
    std::printf("%lld bytes: text in the editor after %.0f ms, fully coloured after %.0f ms\n",
                (long long)size, loadedAt / 1e6, colouredAt / 1e6);
    std::printf("longest stall of the window: %.1f ms (longest colouring slice %.1f ms)\n", longestGap / 1e6,
                screen->codeEditor()->highlighter()->longestSliceMs());
    const bool same = screen->editorText() == text;
    std::printf("text intact: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
