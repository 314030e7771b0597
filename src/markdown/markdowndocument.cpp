// SPDX-License-Identifier: MIT
#include "markdown/markdowndocument.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <utility>

namespace quillory {

// What the worker has finished and the reader has not taken yet.
struct MarkdownDocument::Inbox
{
    // Guards every field below. The worker and the document share the Inbox through a shared_ptr,
    // so it outlives whichever of them finishes first.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<MarkdownNode> nodes;
    // Set when no more nodes will come: either the parser gave its last batch, or the worker
    // returned for any reason.
    bool ended = false;
    // Set by the reader. The worker's callback then keeps no more nodes and answers false.
    bool cancelled = false;
};

MarkdownDocument::MarkdownDocument(std::vector<MarkdownNode> nodes)
{
    std::move(nodes.begin(), nodes.end(), std::back_inserter(m_nodes));
}

std::shared_ptr<MarkdownDocument> MarkdownDocument::parseInBackground(const QString &markdown,
                                                                      MarkdownParser::CodeColours colours)
{
    std::shared_ptr<MarkdownDocument> document(new MarkdownDocument);
    document->m_complete = false;
    document->m_inbox = std::make_shared<Inbox>();
    // The task captures the Inbox and the text by value, so it keeps running safely after the
    // document is destroyed; only its results go unread.
    QThreadPool::globalInstance()->start([inbox = document->m_inbox, markdown, colours] {
        const QByteArray utf8 = markdown.toUtf8();
        MarkdownParser::parse(
            utf8,
            [&inbox](std::vector<MarkdownNode> &&finished, bool last) {
                std::lock_guard lock(inbox->mutex);
                if (inbox->cancelled)
                    return false;
                std::move(finished.begin(), finished.end(), std::back_inserter(inbox->nodes));
                inbox->ended = last;
                // Wakes a fetch() that is waiting for nodes or for the end.
                inbox->changed.notify_one();
                return true;
            },
            colours);
        // Ended, stopped by the reader, or refused by cmark-gfm: nothing more comes.
        std::lock_guard lock(inbox->mutex);
        // Set after parse() returns even if no batch was marked last, so a reader waiting forever
        // is woken.
        inbox->ended = true;
        inbox->changed.notify_one();
    });
    return document;
}

MarkdownDocument::~MarkdownDocument()
{
    stopParse();
}

void MarkdownDocument::stopParse()
{
    // There is nothing to cancel for a document not parsed in the background, or once everything
    // has been fetched.
    if (!m_inbox || m_complete)
        return;
    std::lock_guard lock(m_inbox->mutex);
    m_inbox->cancelled = true;
}

// Waits up to waitMs for nodes or the end (kWaitForever blocks, 0 does not wait), then moves at
// most `most` nodes. A timeout may move none. The document is complete only once the worker has
// ended and the inbox is drained.
void MarkdownDocument::fetch(int waitMs, size_t most)
{
    if (m_complete)
        return;
    std::unique_lock lock(m_inbox->mutex);
    const auto ready = [this] { return !m_inbox->nodes.empty() || m_inbox->ended; };
    if (waitMs == kWaitForever)
        m_inbox->changed.wait(lock, ready);
    else if (waitMs > 0)
        m_inbox->changed.wait_for(lock, std::chrono::milliseconds(waitMs), ready);
    auto &inbox = m_inbox->nodes;
    const auto end = inbox.begin() + qsizetype(std::min(most, inbox.size()));
    std::move(inbox.begin(), end, std::back_inserter(m_nodes));
    inbox.erase(inbox.begin(), end);
    m_complete = m_inbox->ended && inbox.empty();
}

// Cancels first, then takes only what has already arrived, without waiting. Nodes the worker still
// sends are dropped. Marking the document complete makes later fetch() calls do nothing.
std::deque<MarkdownNode> MarkdownDocument::takeNodes()
{
    stopParse();
    fetch(0, SIZE_MAX);
    m_complete = true;
    return std::exchange(m_nodes, {});
}

// Returns the start of the first line at or after atLeast that follows a blank line, is not
// indented and lies outside a fence, or -1. The scan stops once a line starts past atMost. For
// example, "a\n\nb" with atLeast 0 gives 3.
qsizetype MarkdownDocument::openingPartEnd(QStringView markdown, qsizetype atLeast, qsizetype atMost)
{
    // The fence that is open: its character and length; none when fenceLength is 0.
    QChar fenceChar;
    qsizetype fenceLength = 0;
    bool previousBlank = false;
    qsizetype at = 0;
    while (at < markdown.size() && at <= atMost) {
        qsizetype end = markdown.indexOf(u'\n', at);
        if (end < 0)
            end = markdown.size();
        const QStringView line = markdown.sliced(at, end - at);
        qsizetype indent = 0;
        while (indent < line.size() && line[indent] == u' ')
            ++indent;
        const bool blank = line.trimmed().isEmpty();
        // A leading tab counts as indented just like four spaces.
        const bool indented = indent >= 4 || (!line.isEmpty() && line[0] == u'\t');
        if (previousBlank && !blank && !indented && fenceLength == 0 && at >= atLeast)
            return at;
        if (!blank && indent < 4) {
            // A fence opens or closes: three or more backticks or tildes.
            const QStringView rest = line.sliced(indent);
            const QChar c = rest.isEmpty() ? QChar() : rest[0];
            if (c == u'`' || c == u'~') {
                qsizetype run = 0;
                while (run < rest.size() && rest[run] == c)
                    ++run;
                if (run >= 3) {
                    if (fenceLength == 0) {
                        fenceChar = c;
                        fenceLength = run;
                    } else if (c == fenceChar && run >= fenceLength && rest.sliced(run).trimmed().isEmpty()) {
                        fenceLength = 0;
                    }
                }
            }
        }
        // Blank lines inside a fence do not count, so a block start is never found right after
        // one.
        previousBlank = blank && fenceLength == 0;
        at = end + 1;
    }
    return -1;
}

} // namespace quillory
