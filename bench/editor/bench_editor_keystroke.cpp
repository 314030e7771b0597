// SPDX-License-Identifier: MIT
// One keystroke in a 10 MB document (or BENCH_FILE), from the key event to the caret and counts
// being current (overwrite check included); then with the repaint and the
// recolouring of the edited line that follow on the same turn of the event loop.
#include "benchscreen.h"
#include "docgen.h"
#include "editor/codeeditor.h"
#include "editor/sourcepane.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTextBlock>

using namespace quillory;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 size = argc > 1 ? bench::parseSize(QString::fromLocal8Bit(argv[1])) : 10 * 1024 * 1024;
    const int rounds = argc > 2 ? atoi(argv[2]) : 300;
    bench::BenchScreen b;
    MarkdownEditorScreenState *screen = b.screen;
    screen->toggleMode();
    // BENCH_FILE=doc.md types into that document instead (say, one of bench_gendoc's shapes).
    QString text;
    if (const QString path = qEnvironmentVariable("BENCH_FILE"); !path.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        text = QString::fromUtf8(file.readAll());
    } else {
        text = bench::generateMarkdownText(size);
    }
    screen->updateState(text, QStringLiteral("/tmp/bench.md"), false);
    screen->sourcePane()->editor()->finishLoading();
    screen->sourcePane()->editor()->highlighter()->finishNow();
    // Let the copies that follow an opened document finish, as they do while the user reads.
    QTest::qWait(1500);
    QWindow *win = b.window.windowHandle();
    QRandomGenerator random(1);

    for (const bool overwrite : {false, true}) {
        screen->sourcePane()->setInsertMode(!overwrite);
        std::vector<double> handling, withPaint;
        for (int i = 0; i < rounds; ++i) {
            // A caret somewhere in the document, the view following it.
            QTextCursor c(screen->sourcePane()->editor()->document());
            c.setPosition(
                int(random.bounded(int(screen->sourcePane()->editor()->document()->characterCount() - 1))));
            screen->sourcePane()->editor()->setTextCursor(c);
            QCoreApplication::processEvents();
            QElapsedTimer t;
            t.start();
            QTest::keyClick(win, Qt::Key_A);
            handling.push_back(t.nsecsElapsed() / 1e6);
            QCoreApplication::processEvents();
            withPaint.push_back(t.nsecsElapsed() / 1e6);
        }
        const bench::Stats h = bench::stats(handling), p = bench::stats(withPaint);
        std::printf("%s mode, %lld characters, %d keystrokes\n", overwrite ? "overwrite" : "insert",
                    (long long)text.size(), rounds);
        std::printf("  handling (key event, edit, caret, counts): median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    h.median, h.p95, h.max);
        std::printf("  plus repaint and recolouring:             median %.2f ms, p95 %.2f ms, max %.2f ms\n",
                    p.median, p.p95, p.max);
    }
    // The counts are still those of the whole text.
    const QString typed = screen->sourcePane()->text();
    const bool exact = screen->sourcePane()->documentStats().characters == typed.size();
    std::printf("counts exact after the run: %s\n", exact ? "yes" : "NO");
    return exact ? 0 : 1;
}
