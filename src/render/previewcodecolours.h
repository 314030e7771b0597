// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"
#include "render/previewdocumentbuilder.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QThreadPool>

#include <functional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace quillory {

// Colours the code blocks of a shown document whose colours its parse left for
// later (MarkdownParser::CodeColours::Later), each when it is first painted: a long
// document holds thousands of them, and a reader sees a few. The colouring runs on
// a worker thread of its own, under CodeHighlighter's budget: a block whose
// language definition backtracks on its text would otherwise hold the window. The
// colours go on as the blocks' layouts' additional formats, so the document itself
// (its text and formats, what find and copy see) does not change. Colouring a block
// before it is laid out saves laying it out twice, but every change sends Qt's lazy
// layout back to its smallest steps, which made laying out ahead of the reader slow.
class PreviewCodeColours : public QObject
{
    Q_OBJECT
public:
    // Colours the text of one code block (CodeHighlighter::highlight unless set);
    // called on the worker thread.
    using Highlighter =
        std::function<std::vector<MarkdownNode>(const QString &language, const QString &text)>;

    explicit PreviewCodeColours(QObject *parent = nullptr);
    // Waits for a block being coloured (at most CodeHighlighter's budget for it).
    ~PreviewCodeColours() override;

    // The boxes of a document just shown, in document order; none is coloured yet.
    // Colours still on their way for the document before are dropped.
    void reset(const std::vector<PreviewDocumentBuilder::Box> &boxes, bool dark);
    // Starts colouring the waiting code with a block among firstBlock..lastBlock of
    // `doc` (the shown document): coloured() tells when the colours went on.
    void colour(QTextDocument *doc, int firstBlock, int lastBlock);
    // `count` blocks were added after block number `block` (a picture's stand-in).
    void blocksAdded(int block, int count);
    void setHighlighter(Highlighter highlighter) { m_highlighter = std::move(highlighter); }

signals:
    // Blocks of the shown document took colours: its layout went back to laying out
    // in its smallest steps (those laid out already are laid out again), and they
    // are to be painted again.
    void coloured();

private:
    struct Code
    {
        int firstBlock;
        int lastBlock;
        QString language;
        bool requested = false;
    };
    // A block's text as its parse had it, and where it went out to be coloured.
    struct Request
    {
        size_t code;
        QString language;
        QString text;
        std::vector<MarkdownNode> pieces;
    };
    // The blocks that took colours: from the start of the first to the end of the last.
    struct Change
    {
        int from = -1;
        int to = -1;
    };
    // The text of the code's blocks, and the blocks; empty when they are not (or no
    // longer) that code block's.
    static QString codeText(QTextDocument *doc, const Code &code, std::vector<QTextBlock> *blocks);
    void arrived(QTextDocument *doc, int generation, std::vector<Request> requests);
    void colourCode(const std::vector<QTextBlock> &blocks, const std::vector<MarkdownNode> &pieces,
                    Change &change);
    QTextCharFormat tokenFormat(const QString &tokenClass);

    std::vector<Code> m_codes; // in document order
    size_t m_waiting = 0;
    bool m_dark = false;
    // Counts the documents shown, so that colours for one gone are dropped.
    int m_generation = 0;
    QHash<QString, QTextCharFormat> m_tokenFormats;
    Highlighter m_highlighter;
    // Last: it goes first, waiting for its worker while the rest is still here.
    QThreadPool m_pool;
};

} // namespace quillory
