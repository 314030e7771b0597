// SPDX-License-Identifier: MIT
#include "documents/leaveguard.h"

#include "documents/fileservice.h"

namespace quillory {

LeaveGuard::Question LeaveGuard::question(const DocumentHistory &history)
{
    const QList<int> dirty = history.dirtyEntries();
    if (dirty.isEmpty()) {
        // The welcome document is not in the history: only the single-document
        // check can tell whether it was edited.
        return history.isEmpty() ? Question::SingleDocument : Question::None;
    }
    if (dirty.size() == 1 && history.hasCurrent() && dirty.constFirst() == history.index())
        return Question::SingleDocument;
    return Question::MultiDocument;
}

Either<void> LeaveGuard::saveAll(DocumentHistory &history)
{
    for (int i : history.dirtyEntries()) {
        HistoryEntry &entry = history.entry(i);
        if (!entry.file)
            continue;
        const Either<void> written = FileService::writeTextAtomically(*entry.file, entry.text, entry.format);
        if (written.isLeft())
            return Left{QStringLiteral("Failed to save ") + *entry.file + QStringLiteral(":\n") +
                        written.leftValue()};
        entry.savedBaseline = entry.text;
    }
    return Right<void>{};
}

} // namespace quillory
