// SPDX-License-Identifier: MIT
#include "preview/previewfinder.h"

#include "render/previewdocumentbuilder.h"
#include "text/textfinder.h"

#include <algorithm>
#include <optional>

#include <QTextBlock>
#include <QTextDocument>

namespace quillory {

namespace {

using Join = PreviewDocumentBuilder::Join;

// How `block` goes on from the block before it; nullopt when it starts a paragraph.
std::optional<Join> joinOf(const QTextBlock &block)
{
    // A block with no kContinuesProperty in its format starts a paragraph; otherwise the stored
    // integer is read back as the Join that ties it to the block before.
    const QTextBlockFormat format = block.blockFormat();
    if (!format.hasProperty(PreviewDocumentBuilder::kContinuesProperty))
        return std::nullopt;
    return Join(format.intProperty(PreviewDocumentBuilder::kContinuesProperty));
}

} // namespace

void PreviewFinder::run(const QTextDocument &document, const QString &query)
{
    // Cleared first, so an empty query leaves no matches and run() ends with m_current at -1.
    m_matches.clear();
    if (!query.isEmpty()) {
        // Where each block of the paragraph being read starts in its text.
        std::vector<std::pair<int, int>> parts; // block number, offset
        QString text;
        QTextBlock block = document.begin();
        while (block.isValid()) {
            if (!PreviewDocumentBuilder::isShown(block)) {
                block = block.next();
                continue; // inside a folded "details"
            }
            text = block.text();
            parts.assign(1, {block.blockNumber(), 0});
            QTextBlock next = block.next();
            // Gathers the shown blocks that continue this one into one text, stopping at the first
            // hidden block or the first that starts its own paragraph; that block is where the
            // outer loop resumes, so each block is read once.
            for (; next.isValid() && PreviewDocumentBuilder::isShown(next); next = next.next()) {
                const std::optional<Join> join = joinOf(next);
                if (!join)
                    break;
                // The separator keeps a line break inside the searched text, so a query cannot
                // join the words on either side of it, and it counts in the offsets after it.
                if (*join == Join::LineBreak)
                    text += QChar::LineSeparator;
                parts.emplace_back(next.blockNumber(), int(text.size()));
                text += next.text();
            }
            // `part` only moves forward, which relies on findAll returning matches in ascending
            // order. For example, with parts {(5,0),(6,12)}, a match at 14 to 17 is stored as
            // block 6, start 2, end 5.
            auto part = parts.begin();
            for (const FindMatch &match : TextFinder::findAll(text, query)) {
                const int start = int(match.offset);
                while (std::next(part) != parts.end() && std::next(part)->second <= start)
                    ++part;
                // Only the start is moved into its block; `end` is counted from that block's
                // start, even when it runs into later blocks, as pieces() expects.
                m_matches.push_back(
                    {part->first, start - part->second, int(match.endOffset()) - part->second});
            }
            block = next;
        }
    }
    m_current = m_matches.empty() ? -1 : 0;
}

std::vector<PreviewFinder::Match> PreviewFinder::pieces(const QTextDocument &document, const Match &match)
{
    std::vector<Match> result;
    QTextBlock block = document.findBlockByNumber(match.paragraphIndex);
    int start = match.start;
    int end = match.end;
    while (block.isValid() && start < end) {
        // A block's length counts its closing separator, so this is its text alone.
        const int length = block.length() - 1;
        // A start at or past this block's text means the match begins in a later block, so nothing
        // is added for this one.
        if (start < length)
            result.push_back({block.blockNumber(), start, std::min(end, length)});
        block = block.next();
        if (!block.isValid() || !joinOf(block))
            break;
        // This is how far the next block's text lies from this one's in run()'s text: this block's
        // text, plus the separator run() put before a LineBreak. For example, with length 10 and a
        // match from 8 to 14, this block gives (8,10), and the next one gives (0,3).
        const int skipped = length + (joinOf(block) == Join::LineBreak ? 1 : 0);
        start = std::max(0, start - skipped);
        end -= skipped;
    }
    return result;
}

void PreviewFinder::setCurrentFrom(const Match &match)
{
    if (m_matches.empty())
        return;
    const auto it = std::find_if(m_matches.begin(), m_matches.end(), [&match](const Match &candidate) {
        // The pairs compare by block first, then by start within it.
        return std::pair(candidate.paragraphIndex, candidate.start) >=
               std::pair(match.paragraphIndex, match.start);
    });
    // When no match lies at or after `match`, the first one becomes current.
    m_current = it == m_matches.end() ? 0 : int(it - m_matches.begin());
}

void PreviewFinder::clear()
{
    m_matches.clear();
    m_current = -1;
}

void PreviewFinder::next()
{
    if (m_matches.empty())
        return;
    // Going past the last match wraps back to the first, and previous() wraps from the first to
    // the last.
    m_current = (m_current + 1) % count();
}

void PreviewFinder::previous()
{
    if (m_matches.empty())
        return;
    m_current = m_current > 0 ? m_current - 1 : count() - 1;
}

const PreviewFinder::Match *PreviewFinder::current() const
{
    if (m_current < 0 || m_current >= count())
        return nullptr;
    return &m_matches[size_t(m_current)];
}

} // namespace quillory
