// SPDX-License-Identifier: MIT
#pragma once

#include "documents/documentstate.h"

#include <QList>

namespace quillory {

// The back/forward list of documents shown in the window. Each entry keeps the
// text as the user left it with its saved baseline, so an edited document can be
// left through a link and comes back still unsaved. Invariant: either the list is
// empty and index() is -1, or index() lies in the list; at most kMaxEntries.
class DocumentHistory
{
public:
    static constexpr int kMaxEntries = 50;

    const QList<HistoryEntry> &entries() const { return m_entries; }
    int index() const { return m_index; }
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    bool hasCurrent() const { return m_index >= 0 && m_index < size(); }
    bool canGoBack() const { return m_index > 0; }
    bool canGoForward() const { return m_index >= 0 && m_index < size() - 1; }

    // The current entry; only valid when hasCurrent().
    HistoryEntry &current() { return m_entries[m_index]; }
    // Any entry by position; the leave guard marks entries saved through it.
    HistoryEntry &entry(int i) { return m_entries[i]; }

    // Copies the live document into the current entry. The preview offset is
    // given only in view mode while the preview is laid out; otherwise the
    // entry keeps the one it had.
    void capture(const QString &text, const QString &savedBaseline,
                 std::optional<double> previewScrollOffset);

    // Applies how an installed document enters the history.
    void apply(HistoryMode mode, const std::optional<QString> &file, const QString &text,
               const QString &savedBaseline, FileFormat format = {});

    // Moves the current index by `direction` (-1 back, +1 forward) and answers the
    // entry moved to, or nothing when there is nowhere to go.
    std::optional<HistoryEntry> move(int direction);

    // Positions of the entries whose text differs from their baseline, in order.
    QList<int> dirtyEntries() const;

private:
    void reset(const std::optional<QString> &file, const QString &text, const QString &savedBaseline,
               FileFormat format);

    QList<HistoryEntry> m_entries;
    int m_index = -1;
};

} // namespace quillory
