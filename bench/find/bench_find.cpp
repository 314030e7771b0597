// Finds a common word in a 10 MB Markdown document (about 100 000 matches) and
// replaces all of them through the find/replace panel, on a shown editor. Prints
// the median of several runs and checks that Replace All is one undo step.
#include "find/codefindpanelview.h"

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
#include <vector>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kDocumentSize = 10 * 1024 * 1024;
constexpr int kRuns = 5;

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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString document = makeDocument();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *editor = new QPlainTextEdit(&window);
    column->addWidget(editor, 1);
    window.resize(1024, 576);
    window.show();

    std::vector<double> searchMs, replaceAllMs, searchCpuMs, replaceAllCpuMs;
    qsizetype matchCount = 0;
    bool oneUndoStep = true;
    for (int run = 0; run < kRuns; ++run) {
        editor->setPlainText(document);
        auto *panel = new CodeFindPanelView(editor, {}, &window);
        column->addWidget(panel);
        QApplication::processEvents();

        panel->findField()->setText(u"MARKDOWN"_s);
        QElapsedTimer timer;
        timer.start();
        double cpu = threadCpuMs();
        panel->findChild<QPushButton *>(u"findButton"_s)->click();
        searchMs.push_back(timer.nsecsElapsed() / 1e6);
        searchCpuMs.push_back(threadCpuMs() - cpu);
        matchCount = panel->matches().size();
        QApplication::processEvents();

        panel->replaceField()->setText(u"md"_s);
        timer.restart();
        cpu = threadCpuMs();
        panel->findChild<QPushButton *>(u"replaceAllButton"_s)->click();
        replaceAllMs.push_back(timer.nsecsElapsed() / 1e6);
        replaceAllCpuMs.push_back(threadCpuMs() - cpu);
        QApplication::processEvents();

        const bool replaced =
            panel->matches().isEmpty() && !editor->toPlainText().contains(u"markdown"_s, Qt::CaseInsensitive);
        editor->undo();
        oneUndoStep = oneUndoStep && replaced && !editor->document()->isUndoAvailable() &&
                      editor->toPlainText() == document;
        delete panel;
    }

    std::printf("document: %.1f MB, %lld lines, %lld matches\n", document.size() / (1024.0 * 1024.0),
                static_cast<long long>(document.count(u'\n')), static_cast<long long>(matchCount));
    const auto report = [](const char *what, const std::vector<double> &wall,
                           const std::vector<double> &cpu) {
        std::printf("%s median %.1f ms wall (best %.1f), %.1f ms on the processor, over %d runs\n", what,
                    median(wall), *std::min_element(wall.begin(), wall.end()), median(cpu), kRuns);
    };
    report("find:       ", searchMs, searchCpuMs);
    report("replace all:", replaceAllMs, replaceAllCpuMs);
    std::printf("replace all is one undo step that restores the text: %s\n", oneUndoStep ? "yes" : "NO");
    return oneUndoStep ? 0 : 1;
}
