// SPDX-License-Identifier: MIT
#pragma once

#include "preview/previewdocumentbuilder.h"

#include <QHash>
#include <QString>
#include <QTextCharFormat>

#include <vector>

class QTextDocument;

namespace quillory {

// Colours the code blocks of a shown document whose colours its parse left for
// later (MarkdownParser::CodeColours::Later), each when it is first painted: a long
// document holds thousands of them, and a reader sees a few. The colours go on as
// the blocks' layouts' additional formats, so the document itself (its text and
// formats, what find and copy see) does not change. Colouring a block before it is
// laid out saves laying it out twice, but every change sends Qt's lazy layout back
// to its smallest steps, which made laying out ahead of the reader slow.
class PreviewCodeColours
{
public:
    // The boxes of a document just shown, in document order; none is coloured yet.
    void reset(const std::vector<PreviewDocumentBuilder::Box> &boxes, bool dark);
    // What colour() did: whether any block took colours (the document's layout then
    // goes back to laying out in its smallest steps), and whether one of them was
    // laid out already (it is laid out again).
    struct Coloured
    {
        bool any = false;
        bool laidOut = false;
    };
    // Colours the waiting code with a block among firstBlock..lastBlock.
    Coloured colour(QTextDocument *doc, int firstBlock, int lastBlock);
    // `count` blocks were added after block number `block` (a picture's stand-in).
    void blocksAdded(int block, int count);

private:
    struct Code
    {
        int firstBlock;
        int lastBlock;
        QString language;
        bool coloured = false;
    };
    // The blocks that took colours: from the start of the first to the end of the last.
    struct Change
    {
        int from = -1;
        int to = -1;
        bool laidOut = false;
    };
    void colourCode(QTextDocument *doc, const Code &code, Change &change);
    QTextCharFormat tokenFormat(const QString &tokenClass);

    std::vector<Code> m_codes; // in document order
    size_t m_waiting = 0;
    bool m_dark = false;
    QHash<QString, QTextCharFormat> m_tokenFormats;
};

} // namespace quillory
