// SPDX-License-Identifier: MIT
// bench_memory [SIZE...]: where the memory of a large document goes, owner by owner.
// Each line is one stage of opening a generated document, as the window does it, and
// the memory it added: resident memory (VmRSS of /proc/self/status) and the bytes
// the allocator has handed out and not had back (mallinfo2: heap in use plus mapped
// blocks). A stage's figure is what its owner holds while it is alive.
//   text           the document's text (the bytes read and the decoded text)
//   markdown tree  the parsed element tree
//   preview doc    the rendered view's document, built, not laid out
//   preview layout the same document laid out whole at a window's width (the view
//                  itself lays out only a few screens ahead of the reader)
//   tree freed     the element tree given back
//   editor         the source editor filled with the text, not yet coloured
//   colours        the editor's colouring of the whole text
// BENCH_FILE=doc.md measures that document in place of the generated one.
#include "docgen.h"

#include "app/startup.h"
#include "editor/codeeditor.h"
#include "editor/markdownhighlighter.h"
#include "markdown/markdowndocument.h"
#include "markdown/markdownparser.h"
#include "render/previewdocumentbuilder.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextDocument>

#include <cstdio>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>

using namespace quillory;

namespace {

struct Sample
{
    double rssMiB = 0;
    double heapMiB = 0;
};

Sample sample()
{
    Sample s;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            s.rssMiB = std::stod(line.substr(6)) / 1024.0;
    }
    const struct mallinfo2 info = mallinfo2();
    s.heapMiB = double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    return s;
}

class Stages
{
public:
    Stages() : m_last(sample())
    {
        std::printf("%-16s %10s %10s %10s %10s\n", "", "rss +MiB", "heap +MiB", "rss", "heap");
    }
    void report(const char *stage)
    {
        const Sample now = sample();
        std::printf("%-16s %10.1f %10.1f %10.1f %10.1f\n", stage, now.rssMiB - m_last.rssMiB,
                    now.heapMiB - m_last.heapMiB, now.rssMiB, now.heapMiB);
        std::fflush(stdout);
        m_last = now;
    }

private:
    Sample m_last;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tuneMemoryAllocator(); // as the application does at start-up
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {u"10MB"_qs};

    for (const QString &sizeText : sizes) {
        std::printf("== %s\n", qPrintable(sizeText));
        Stages stages;
        QString markdown;
        if (qEnvironmentVariableIsSet("BENCH_FILE")) {
            QFile file(qEnvironmentVariable("BENCH_FILE"));
            if (file.open(QIODevice::ReadOnly))
                markdown = QString::fromUtf8(file.readAll());
        } else {
            markdown = bench::generateMarkdownText(bench::parseSize(sizeText));
        }
        const QByteArray utf8 = markdown.toUtf8();
        stages.report("text");

        auto nodes = std::make_shared<MarkdownDocument>(MarkdownParser::parse(utf8));
        stages.report("markdown tree");
        {
            size_t elements = 0, texts = 0, chars = 0, attrs = 0;
            std::function<void(const MarkdownNode &)> count = [&](const MarkdownNode &n) {
                (n.isText() ? texts : elements)++;
                chars += size_t(n.text.size());
                attrs += size_t(n.attributes.size());
                for (const auto &c : n.children)
                    count(c);
            };
            for (size_t i = 0; i < nodes->size(); ++i)
                count(nodes->at(i));
            std::printf("  %zu elements, %zu text nodes, %zu characters, %zu attributes, node %zu bytes\n",
                        elements, texts, chars, attrs, sizeof(MarkdownNode));
        }

        auto *document = new QTextDocument;
        {
            PreviewDocumentBuilder builder(document, PreviewStyle::fromScheme(ColorScheme::light()));
            builder.setOneEdit(true);
            builder.start(nodes);
            builder.buildAll();
            stages.report("preview doc");

            QElapsedTimer clock;
            clock.start();
            document->setTextWidth(1000);
            document->documentLayout()->documentSize();
            const QTextBlock last = document->lastBlock();
            document->documentLayout()->blockBoundingRect(last);
            std::printf("  laid out in %lld ms\n", clock.elapsed());
            stages.report("preview layout");
        }
        nodes.reset();
        stages.report("tree freed");

        {
            CodeEditor editor(false);
            editor.resize(1000, 700);
            editor.setFillPaused(false);
            editor.loadText(markdown);
            editor.finishLoading();
            stages.report("editor");
            editor.highlighter()->finishNow();
            stages.report("colours");
        }
        delete document;
        stages.report("all freed");
    }
    return 0;
}
