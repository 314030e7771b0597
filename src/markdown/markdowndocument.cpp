// SPDX-License-Identifier: MIT
#include "markdown/markdowndocument.h"

#include "markdown/markdownparser.h"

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
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<MarkdownNode> nodes;
    bool ended = false;
    bool cancelled = false;
};

MarkdownDocument::MarkdownDocument(std::vector<MarkdownNode> nodes)
{
    std::move(nodes.begin(), nodes.end(), std::back_inserter(m_nodes));
}

std::shared_ptr<MarkdownDocument> MarkdownDocument::parseInBackground(const QString &markdown)
{
    std::shared_ptr<MarkdownDocument> document(new MarkdownDocument);
    document->m_complete = false;
    document->m_inbox = std::make_shared<Inbox>();
    QThreadPool::globalInstance()->start([inbox = document->m_inbox, markdown] {
        const QByteArray utf8 = markdown.toUtf8();
        MarkdownParser::parse(utf8, [&inbox](std::vector<MarkdownNode> &&finished, bool last) {
            std::lock_guard lock(inbox->mutex);
            if (inbox->cancelled)
                return false;
            std::move(finished.begin(), finished.end(), std::back_inserter(inbox->nodes));
            inbox->ended = last;
            inbox->changed.notify_one();
            return true;
        });
        // Ended, stopped by the reader, or refused by cmark-gfm: nothing more comes.
        std::lock_guard lock(inbox->mutex);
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
    if (!m_inbox || m_complete)
        return;
    std::lock_guard lock(m_inbox->mutex);
    m_inbox->cancelled = true;
}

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

std::deque<MarkdownNode> MarkdownDocument::takeNodes()
{
    stopParse();
    fetch(0, SIZE_MAX);
    m_complete = true;
    return std::exchange(m_nodes, {});
}

} // namespace quillory
