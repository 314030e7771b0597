// SPDX-License-Identifier: MIT
#include "documents/documenthistory.h"

namespace quillory {

void DocumentHistory::capture(const QString &text, const QString &savedBaseline,
                              std::optional<double> previewScrollOffset)
{
    // An empty history has no entry to write into.
    if (!hasCurrent())
        return;
    HistoryEntry &entry = current();
    entry.text = text;
    entry.savedBaseline = savedBaseline;
    // Without an offset, the entry keeps its previous one.
    if (previewScrollOffset)
        entry.previewScrollOffset = *previewScrollOffset;
}

void DocumentHistory::apply(HistoryMode mode, const std::optional<QString> &file, const QString &text,
                            const QString &savedBaseline, FileFormat format)
{
    switch (mode) {
    case HistoryMode::Push: {
        // Example: at index 1 of 4 entries, entries 2 and 3 are erased before the append.
        if (m_index + 1 < size())
            m_entries.erase(m_entries.begin() + (m_index + 1), m_entries.end());
        m_entries.append(HistoryEntry{file, text, savedBaseline, 0, format});
        m_index = size() - 1;
        // Example: a push that makes 51 entries erases entry 0, and the index falls from 50 to 49.
        const int excess = size() - kMaxEntries;
        if (excess > 0) {
            m_entries.erase(m_entries.begin(), m_entries.begin() + excess);
            m_index -= excess;
        }
        break;
    }
    case HistoryMode::Reset:
        reset(file, text, savedBaseline, format);
        break;
    case HistoryMode::Replace:
        // Replace keeps the entry's preview offset; on an empty history it acts as Reset.
        if (hasCurrent()) {
            HistoryEntry &entry = current();
            entry.file = file;
            entry.text = text;
            entry.savedBaseline = savedBaseline;
            entry.format = format;
        } else {
            reset(file, text, savedBaseline, format);
        }
        break;
    case HistoryMode::None:
        break;
    }
}

void DocumentHistory::reset(const std::optional<QString> &file, const QString &text,
                            const QString &savedBaseline, FileFormat format)
{
    m_entries.clear();
    m_entries.append(HistoryEntry{file, text, savedBaseline, 0, format});
    m_index = 0;
}

std::optional<HistoryEntry> DocumentHistory::move(int direction)
{
    if (direction < 0 && !canGoBack())
        return std::nullopt;
    if (direction > 0 && !canGoForward())
        return std::nullopt;
    if (direction == 0 || !hasCurrent())
        return std::nullopt;
    // Moves one step whatever the magnitude: a direction of -3 goes back one entry.
    m_index += direction < 0 ? -1 : 1;
    return current();
}

QList<int> DocumentHistory::dirtyEntries() const
{
    QList<int> dirty;
    for (int i = 0; i < size(); ++i) {
        if (m_entries[i].isDirty())
            dirty.append(i);
    }
    return dirty;
}

} // namespace quillory
