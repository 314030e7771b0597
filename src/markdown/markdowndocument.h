// SPDX-License-Identifier: MIT
#pragma once

#include "markdown/markdownnode.h"
#include "markdown/markdownparser.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace quillory {

// The top-level nodes of one Markdown document, in order. Either they are all there
// from the start, or a parse on a worker thread hands each one over as soon as it is
// finished, so the rendered view can start building while the rest of the tree is
// still being made (and the parser's own tree is freed over there, too).
//
// Used from the thread that made it; only the parse runs elsewhere. Nodes keep
// their addresses once handed over.
class MarkdownDocument
{
public:
    explicit MarkdownDocument(std::vector<MarkdownNode> nodes);
    static std::shared_ptr<MarkdownDocument>
    parseInBackground(const QString &markdown,
                      MarkdownParser::CodeColours colours = MarkdownParser::CodeColours::Now);

    // Where a long document's opening part may end so that, parsed on its own, it
    // renders as the start of the whole does: the end of the first blank line at
    // or after `atLeast` that lies outside fenced code and is followed by a line
    // that is not indented (so no list item or indented code goes on across it).
    // -1 when there is no such place up to `atMost` (the text is read no further).
    // Definitions further down (link references, footnotes) are not known to the
    // part.
    static qsizetype openingPartEnd(QStringView markdown, qsizetype atLeast, qsizetype atMost);
    // A parse still running is told to stop; its worker frees what it holds.
    ~MarkdownDocument();

    MarkdownDocument(const MarkdownDocument &) = delete;
    MarkdownDocument &operator=(const MarkdownDocument &) = delete;

    // The nodes handed over so far.
    size_t size() const { return m_nodes.size(); }
    const MarkdownNode &at(size_t index) const { return m_nodes[index]; }
    // True once every node has been handed over.
    bool isComplete() const { return m_complete; }
    // Takes over up to `most` of the nodes the parse has finished since. When there
    // are none yet, first waits up to `waitMs` milliseconds (kWaitForever: until
    // there is one or the parse has ended). A few at a time keeps each call short:
    // moving many thousands of nodes at once stalls the reader's thread.
    static constexpr int kWaitForever = -1;
    void fetch(int waitMs, size_t most = 256);
    // Stops the parse and hands over the nodes themselves (to be freed a few at a
    // time); the document is empty afterwards.
    std::deque<MarkdownNode> takeNodes();

private:
    MarkdownDocument() = default;
    void stopParse();

    struct Inbox;
    std::shared_ptr<Inbox> m_inbox;
    std::deque<MarkdownNode> m_nodes;
    bool m_complete = true;
};

} // namespace quillory
