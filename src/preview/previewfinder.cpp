// SPDX-License-Identifier: MIT
#include "preview/previewfinder.h"

#include "find/textfinder.h"

#include <algorithm>

#include <QTextBlock>
#include <QTextDocument>

namespace quillory {

void PreviewFinder::run(const QTextDocument &document, const QString &query)
{
    m_matches.clear();
    if (!query.isEmpty()) {
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            if (!block.isVisible())
                continue; // inside a folded "details"
            const QString text = block.text();
            for (const FindMatch &match : TextFinder::findAll(text, query))
                m_matches.push_back({block.blockNumber(), int(match.offset), int(match.endOffset())});
        }
    }
    m_current = m_matches.empty() ? -1 : 0;
}

void PreviewFinder::setCurrentFrom(const Match &match)
{
    if (m_matches.empty())
        return;
    const auto it = std::find_if(m_matches.begin(), m_matches.end(), [&match](const Match &candidate) {
        return std::pair(candidate.paragraphIndex, candidate.start) >=
               std::pair(match.paragraphIndex, match.start);
    });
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
