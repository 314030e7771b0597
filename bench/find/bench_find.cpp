// SPDX-License-Identifier: MIT
// Finds a common word in a 10 MB Markdown document (about 100 000 matches) and
// replaces all of them through the find/replace panel, on a shown editor. Prints
// the median of several runs and checks that Replace All is one undo step.
// "line" does the same on 5 MB of the prose in one line, which the source editor
// holds in pieces.
#include "editor/codeeditor.h"
#include "editor/sourcepane.h"
#include "find/codefindpanelview.h"

#ifdef QUILLORY_HAVE_DOCGEN
#include "docgen.h"
#endif
#ifdef QUILLORY_HAVE_BENCHSCREEN
#include "benchscreen.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kDocumentSize = 10 * 1024 * 1024;
constexpr qsizetype kLineSize = 5 * 1024 * 1024;
// BENCH_RUNS overrides the number of runs.
const int kRuns =
    qEnvironmentVariableIsSet("BENCH_RUNS") ? std::max(1, qEnvironmentVariableIntValue("BENCH_RUNS")) : 5;

// Markdown-like prose; none of these words contains "markdown", so the query's
// matches are exactly the ones placed on purpose (one word in fifteen).
QString makeDocument()
{
    static const char *const words[] = {"lorem",   "ipsum", "dolor", "sit",    "amet",   "editor", "preview",
                                        "heading", "list",  "table", "code",   "link",   "image",  "quote",
                                        "window",  "file",  "save",  "render", "syntax", "line",   "column"};
    QRandomGenerator rng(42);
    QString text;
    text.reserve(kDocumentSize + 200);
    int line = 0;
    while (text.size() < kDocumentSize) {
        switch (line++ % 12) {
        case 0:
            text += u"## Section "_s + QString::number(line) + u'\n';
            continue;
        case 6:
            text += u"- item with `code` and **bold** text\n"_s;
            continue;
        default:
            break;
        }
        const int count = 8 + int(rng.bounded(8));
        for (int w = 0; w < count; ++w) {
            if (w)
                text += u' ';
            if (rng.bounded(15) == 0)
                text += rng.bounded(2) ? u"Markdown"_s : u"markdown"_s;
            else
                text += QLatin1String(words[rng.bounded(int(std::size(words)))]);
        }
        text += u".\n"_s;
    }
    return text;
}

// The machine is shared: besides the wall time, the time this thread spent on a
// processor shows the cost without the waits for one.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs the event loop for a while.
void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures
{
    std::vector<double> searchMs, replaceAllMs, searchCpuMs, replaceAllCpuMs;
    qsizetype matchCount = 0;
    bool oneUndoStep = true;
};

// How an editor is given the document, and its text read back after the undo.
struct Loader
{
    std::function<void(const QString &)> load;
    std::function<QString()> text;
};

Loader plainLoader(QPlainTextEdit *editor)
{
    return {[editor](const QString &document) { editor->setPlainText(document); },
            // The raw text: plain-text export would turn no-break spaces into spaces.
            [editor] { return editor->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'); }};
}

Figures measure(QWidget &window, QVBoxLayout *column, QPlainTextEdit *editor, const Loader &loader,
                const QString &document, const QString &query, const QString &replacement)
{
    Figures figures;
    for (int run = 0; run < kRuns; ++run) {
        loader.load(document);
        auto *panel = new CodeFindPanelView(editor, {}, &window);
        column->addWidget(panel);
        QApplication::processEvents();

        panel->findField()->setText(query);
        QElapsedTimer timer;
        timer.start();
        double cpu = threadCpuMs();
        panel->findChild<QPushButton *>(u"findButton"_s)->click();
        figures.searchMs.push_back(timer.nsecsElapsed() / 1e6);
        figures.searchCpuMs.push_back(threadCpuMs() - cpu);
        figures.matchCount = panel->matches().size();
        QApplication::processEvents();

        panel->replaceField()->setText(replacement);
        timer.restart();
        cpu = threadCpuMs();
        panel->findChild<QPushButton *>(u"replaceAllButton"_s)->click();
        figures.replaceAllMs.push_back(timer.nsecsElapsed() / 1e6);
        figures.replaceAllCpuMs.push_back(threadCpuMs() - cpu);
        QApplication::processEvents();

        const bool replaced = panel->statusText() == u"No matches found"_s;
        editor->undo();
        const QString restored = loader.text();
        figures.oneUndoStep =
            figures.oneUndoStep && replaced && !editor->document()->isUndoAvailable() && restored == document;
        delete panel;
    }
    return figures;
}

void report(const char *title, const QString &document, const QString &query, const Figures &f)
{
    std::printf("%s: %.1f MB, %lld lines, %lld matches of \"%s\"\n", title,
                document.size() / (1024.0 * 1024.0), static_cast<long long>(document.count(u'\n')),
                static_cast<long long>(f.matchCount), qPrintable(query));
    const auto line = [](const char *what, const std::vector<double> &wall, const std::vector<double> &cpu) {
        std::printf("  %s median %.1f ms wall (best %.1f), %.1f ms on the processor, over %d runs\n", what,
                    median(wall), *std::min_element(wall.begin(), wall.end()), median(cpu), kRuns);
    };
    line("find:       ", f.searchMs, f.searchCpuMs);
    line("replace all:", f.replaceAllMs, f.replaceAllCpuMs);
    std::printf("  replace all is one undo step that restores the text: %s\n", f.oneUndoStep ? "yes" : "NO");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "plain", "line" or "screen" runs only that part (for profiling); nothing runs all.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool runPlain = only.isEmpty() || only == u"plain"_s;
    const bool runLine = only.isEmpty() || only == u"line"_s;
    const bool runScreen = only.isEmpty() || only == u"screen"_s;
    bool ok = true;

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *editor = new QPlainTextEdit(&window);
    column->addWidget(editor, 1);
    window.resize(1024, 576);
    window.show();

    // Prose where one word in fifteen is the one searched for.
    const QString prose = makeDocument();
    if (runPlain) {
        const Figures proseFigures =
            measure(window, column, editor, plainLoader(editor), prose, u"MARKDOWN"_s, u"md"_s);
        report("prose", prose, u"MARKDOWN"_s, proseFigures);
        ok = ok && proseFigures.oneUndoStep;
    }
#ifdef QUILLORY_HAVE_DOCGEN
    if (runPlain) {
        // The shared benchmark document: every Markdown construct, long lines. No word
        // in it is that frequent, so the query is a common pair of letters.
        const QString mixed = bench::generateMarkdownText(kDocumentSize);
        const Figures mixedFigures =
            measure(window, column, editor, plainLoader(editor), mixed, u"re"_s, u"R-E"_s);
        report("generated Markdown", mixed, u"re"_s, mixedFigures);
        ok = ok && mixedFigures.oneUndoStep;
    }
#endif
    if (runLine) {
        // One line of prose, which the source editor holds in pieces; the query's
        // leading space lets a match lie across the edge of two pieces.
        QString line = prose.first(kLineSize);
        line.replace(u'\n', u' ');
        auto *lineEditor = new CodeEditor(false, &window);
        column->insertWidget(0, lineEditor, 1);
        editor->hide();
        const Loader loader{[lineEditor](const QString &document) {
                                lineEditor->loadText(document);
                                lineEditor->finishLoading();
                            },
                            [lineEditor] {
                                return lineEditor->textBetween(0,
                                                               lineEditor->document()->characterCount() - 1);
                            }};
        const Figures lineFigures =
            measure(window, column, lineEditor, loader, line, u" MARKDOWN"_s, u" md"_s);
        report("prose in one line, held in pieces", line, u" MARKDOWN"_s, lineFigures);
        std::printf("  pieces: %lld\n", static_cast<long long>(lineEditor->softBreaks().count()));
        ok = ok && lineFigures.oneUndoStep;
        delete lineEditor;
        editor->show();
    }
#ifdef QUILLORY_HAVE_BENCHSCREEN
    // The whole application's screen: its editor colours the text and tracks every
    // change, which the panel's edits go through as well.
    if (runScreen) {
        bench::BenchScreen b;
        MarkdownEditorScreenState *screen = b.screen;
        screen->toggleMode();
        Figures f;
        std::vector<double> settleMs;
        for (int run = 0; run < kRuns; ++run) {
            screen->updateState(prose, u"/tmp/bench.md"_s, false);
            screen->sourcePane()->editor()->finishLoading();
            screen->sourcePane()->editor()->highlighter()->finishNow();
            // As after opening a file: the screen's own background work (its copy
            // of the text, the preview's) is done before the user gets to replace.
            settle(500);
            screen->showFindDialog();
            QApplication::processEvents();
            auto *panel = screen->findChild<CodeFindPanelView *>();
            panel->findField()->setText(u"MARKDOWN"_s);
            QElapsedTimer timer;
            timer.start();
            double cpu = threadCpuMs();
            panel->findChild<QPushButton *>(u"findButton"_s)->click();
            f.searchMs.push_back(timer.nsecsElapsed() / 1e6);
            f.searchCpuMs.push_back(threadCpuMs() - cpu);
            f.matchCount = panel->matches().size();
            QApplication::processEvents();
            panel->replaceField()->setText(u"md"_s);
            timer.restart();
            cpu = threadCpuMs();
            panel->findChild<QPushButton *>(u"replaceAllButton"_s)->click();
            f.replaceAllMs.push_back(timer.nsecsElapsed() / 1e6);
            f.replaceAllCpuMs.push_back(threadCpuMs() - cpu);
            // The next turn of the event loop: repaint and the first slice of colouring.
            timer.restart();
            QApplication::processEvents();
            settleMs.push_back(timer.nsecsElapsed() / 1e6);
            const bool replaced = panel->statusText() == u"No matches found"_s;
            screen->sourcePane()->editor()->undo();
            f.oneUndoStep = f.oneUndoStep && replaced && screen->sourcePane()->text() == prose;
            screen->sourcePane()->editor()->highlighter()->finishNow();
            QApplication::processEvents();
            // Close, so each run starts with a fresh panel.
            panel->findChild<QPushButton *>(u"closeButton"_s)->click();
            QApplication::processEvents();
        }
        report("prose in the application's screen", prose, u"MARKDOWN"_s, f);
        std::printf("  the turn of the event loop after Replace All: median %.1f ms\n", median(settleMs));
        ok = ok && f.oneUndoStep;
    }
#endif
    return ok ? 0 : 1;
}
