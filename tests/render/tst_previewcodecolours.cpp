// SPDX-License-Identifier: MIT
#include "markdown/codehighlighter.h"
#include "markdown/markdownparser.h"
#include "render/previewcodecolours.h"
#include "render/previewdocumentbuilder.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QThread>

#include <atomic>
#include <mutex>

using namespace quillory;

namespace {

// A document built from Markdown whose parse left the code's colours for later,
// as the preview builds a long one, and the boxes of its code.
std::vector<PreviewDocumentBuilder::Box> build(QTextDocument &document, const QString &markdown)
{
    PreviewDocumentBuilder builder(&document, PreviewStyle::fromScheme(ColorScheme::light()));
    std::vector<MarkdownNode> nodes;
    MarkdownParser::parse(
        markdown.toUtf8(),
        [&](std::vector<MarkdownNode> &&finished, bool) {
            std::move(finished.begin(), finished.end(), std::back_inserter(nodes));
            return true;
        },
        MarkdownParser::CodeColours::Later);
    builder.start(std::move(nodes));
    builder.buildAll();
    return builder.boxes();
}

// A string that never closes, every quote escaped: the language definitions'
// regular expressions backtrack on it. Were it coloured in the end, "return"
// would take the keyword's colour.
QString hostileLine(int escapes)
{
    return u"return \""_qs + u"\\\""_qs.repeated(escapes);
}

} // namespace

class TestPreviewCodeColours : public QObject
{
    Q_OBJECT
private slots:
    // The code is coloured on a worker thread, never on the window's: nothing is
    // coloured when colour() returns, the colours come with coloured(). A block the
    // highlighter's budget gives up on stays plain, the ordinary code beside it is
    // coloured.
    void codeIsColouredOffTheWindowsThread()
    {
        QTextDocument document;
        const auto boxes =
            build(document, u"```python\n%1\n```\n\n```python\nreturn \"text\"  # note\n```\n\n"
                            "```python\n%2```\n"_qs.arg(hostileLine(1200),
                                                        (hostileLine(240) + u"\n"_qs).repeated(200)));
        QCOMPARE(boxes.size(), size_t(3));
        PreviewCodeColours colours;
        std::mutex mutex;
        QList<QThread *> threads;
        colours.setHighlighter([&](const QString &language, const QString &text) {
            {
                std::lock_guard lock(mutex);
                threads << QThread::currentThread();
            }
            return CodeHighlighter::highlight(language, text);
        });
        colours.reset(boxes, false);
        QSignalSpy coloured(&colours, &PreviewCodeColours::coloured);
        colours.colour(&document, 0, document.blockCount() - 1);
        const QTextBlock hostile = document.findBlockByNumber(boxes[0].firstBlock);
        const QTextBlock ordinary = document.findBlockByNumber(boxes[1].firstBlock);
        const QTextBlock many = document.findBlockByNumber(boxes[2].firstBlock);
        QCOMPARE(ordinary.text(), u"return \"text\"  # note"_qs);
        QVERIFY(hostile.text().startsWith(hostileLine(1200)));
        QVERIFY(many.text().startsWith(hostileLine(240)));
        QVERIFY(ordinary.layout()->formats().isEmpty());
        QVERIFY(coloured.wait(60000));
        QCOMPARE(coloured.size(), 1);
        {
            std::lock_guard lock(mutex);
            QCOMPARE(threads.size(), 3);
            for (QThread *thread : std::as_const(threads))
                QVERIFY(thread != QThread::currentThread());
        }
        QVERIFY(!ordinary.layout()->formats().isEmpty());
        QVERIFY(hostile.layout()->formats().isEmpty());
        QVERIFY(many.layout()->formats().isEmpty());
    }

    // Colours that arrive for a document no longer shown are dropped.
    void coloursForAnEarlierDocumentAreDropped()
    {
        QTextDocument document;
        const auto boxes = build(document, u"```cpp\nint a = 1;\n```\n"_qs);
        PreviewCodeColours colours;
        std::atomic<bool> started = false;
        std::atomic<bool> release = false;
        std::atomic<bool> done = false;
        colours.setHighlighter([&](const QString &language, const QString &text) {
            started = true;
            while (!release)
                QThread::msleep(1);
            auto pieces = CodeHighlighter::highlight(language, text);
            done = true;
            return pieces;
        });
        colours.reset(boxes, false);
        QSignalSpy coloured(&colours, &PreviewCodeColours::coloured);
        colours.colour(&document, 0, document.blockCount() - 1);
        QTRY_VERIFY(started);
        // Another document comes in before the colours are back. Its colours come
        // after those of the first (one worker, in order), which go nowhere.
        QTextDocument next;
        colours.reset(build(next, u"```cpp\nint b = 2;\n```\n"_qs), false);
        colours.colour(&next, 0, next.blockCount() - 1);
        release = true;
        QVERIFY(coloured.wait(60000));
        QVERIFY(done);
        QCOMPARE(coloured.size(), 1);
        QVERIFY(document.firstBlock().layout()->formats().isEmpty());
        QVERIFY(!next.firstBlock().layout()->formats().isEmpty());
    }
};

QTEST_MAIN(TestPreviewCodeColours)
#include "tst_previewcodecolours.moc"
