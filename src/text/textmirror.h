// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>

namespace quillory {

// A copy of the editor's text that follows its edits piece by piece, with the
// word count kept up to date from the changed region alone. This keeps a
// keystroke in a large document from costing a pass over the whole text.
//
// Edits are noted as the document reports them (position, units removed, units
// added, in the coordinates of the text at that moment) and applied together by
// commit(), which also tells whether the net change was a single inserted unit.
class TextMirror
{
public:
    TextMirror() = default;
    explicit TextMirror(QString text) { reset(std::move(text)); }

    enum class Counting { Now, InSlices };
    // Replaces the whole text; the word count is recomputed, at once or, for a
    // large text, piece by piece through continueCounting().
    void reset(QString text, Counting counting = Counting::Now);

    const QString &text() const { return m_text; }
    // A new number for every text this mirror holds: reset(), replaceEach() and a
    // commit() that changed the text each count one up. Whoever keeps a text taken
    // from here knows from it whether that text is still current, without
    // comparing the two.
    quint64 revision() const { return m_revision; }

    // A new text usually shares its buffer with the caller's copy, so the first
    // edit would have to copy it whole. These make a private copy piece by piece
    // beforehand; any edit or reset abandons it.
    void beginPrivateCopy();
    bool isCopying() const { return m_copying; }
    // Copies up to `units` more; true when the copy is complete and in use.
    bool continuePrivateCopy(qint64 units);
    // The words of the whole text once the count is complete; while it is not,
    // those of the part counted so far.
    qint64 words() const { return m_words; }
    bool isCounting() const { return m_countedTo < m_text.size(); }
    // Counts up to `units` more; true when the count is complete. Edits may come
    // in between: they keep what is counted so far exact.
    bool continueCounting(qint64 units);
    bool hasPendingChange() const { return m_pending; }

    // The live text is the text with each run of `length` units starting at one of
    // `starts` (ascending, not overlapping) replaced by `replacement`: applies that
    // in place, without reading the live text, and drops the recorded edits. The
    // words are counted again.
    void replaceEach(const QList<qint64> &starts, qint64 length, QStringView replacement);

    // Records an edit of the live text: at `position`, `removed` units replaced by `added` units.
    void noteChange(qint64 position, qint64 removed, qint64 added);

    struct Commit
    {
        bool changed = false;
        // The net change inserted exactly one unit: where (in the new text), else -1.
        qint64 insertedAt = -1;
    };
    // Reads a range [from, to) of the live text.
    using Fetch = std::function<QString(qint64 from, qint64 to)>;
    // Applies the recorded edits. `liveLength` is the live text's length; `fetch`
    // reads the changed part (or everything, when the reports do not add up).
    Commit commit(qint64 liveLength, const Fetch &fetch);

    // After a commit that inserted one unit: whether removing the unit just before
    // `caretOffset` gives back the text before the commit, and the unit after the
    // caret exists and neither is a line feed (the overwrite mode's condition).
    bool isOverwritableInsertion(const Commit &commit, qint64 caretOffset) const;

private:
    // Runs of non-space units that start in `text`; `afterSpace` tells whether
    // what precedes it ends a run.
    static qint64 countRuns(QStringView text, bool afterSpace = true);

    QString m_text;
    quint64 m_revision = 0;
    QString m_copy;
    qint64 m_copied = 0;
    bool m_copying = false;
    // Words are counted in m_text[0, m_countedTo): the runs that start there.
    qint64 m_words = 0;
    qint64 m_countedTo = 0;
    bool m_pending = false;
    qint64 m_start = 0;  // first changed unit (same in old and new text)
    qint64 m_oldEnd = 0; // end of the changed part in the old text
    qint64 m_newEnd = 0; // end of the changed part in the live text
};

} // namespace quillory
