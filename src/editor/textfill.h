// SPDX-License-Identifier: MIT
#pragma once

#include "base/slicedtask.h"
#include "text/softbreaks.h"

#include <QList>
#include <QString>
#include <QTextCursor>

#include <functional>

class QTextDocument;

namespace quillory {

// Fills an empty plain-text document with a long text over several turns of the
// event loop, so the window never stalls: pieces of about 8 KB ending at line
// breaks, as many as the turn's budget allows, one edit per slice. Lines of
// megabytes go in a piece at a time, each piece in a block of its own (SoftBreaks).
class TextFill
{
public:
    // `filled` runs once the whole text is in, after the last slice's edit.
    TextFill(QTextDocument *document, SoftBreaks &softBreaks, std::function<void()> filled);

    // Fills in `text`, line breaks as line feeds. A text of one piece goes in at
    // once; a longer one starts on the next turn (unless paused), so the caller's
    // own work and the first piece do not hold the window together.
    void start(const QString &text);
    bool isFilling() const { return m_filling; }
    // While paused, the rest waits (isFilling() stays true) until the pause ends or
    // finish() is called.
    void setPaused(bool paused);
    // Fills in the rest at once.
    void finish();

    // Pieces end at line breaks; each costs about a millisecond.
    static constexpr qsizetype kPiece = 8 * 1024;
    static constexpr qint64 kBudgetNs = 4'000'000;

private:
    void beginSlice();
    SlicedTask::Progress fillPiece();
    void endSlice(bool done);

    QTextDocument *m_document;
    SoftBreaks &m_softBreaks;
    std::function<void()> m_filled;
    bool m_filling = false;
    bool m_paused = false;
    QString m_text;
    // Where the text's lines of megabytes are cut (SoftBreaks::breakPoints).
    QList<qsizetype> m_breaks;
    qsizetype m_nextBreak = 0;
    qsizetype m_filledUpTo = 0;
    // Where a slice goes on, inside the one edit of that slice.
    QTextCursor m_cursor;
    SlicedTask m_task;
};

} // namespace quillory
