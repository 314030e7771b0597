// SPDX-License-Identifier: MIT
#include "editor/textfill.h"

#include <QTextDocument>

#include <algorithm>

namespace quillory {

TextFill::TextFill(QTextDocument *document, SoftBreaks &softBreaks, std::function<void()> filled)
    : m_document(document)
    , m_softBreaks(softBreaks)
    , m_filled(std::move(filled))
    , m_task(
          SlicedTask::Budget::shareOfTurn(kBudgetNs),
          {[this] { beginSlice(); }, [this] { return fillPiece(); }, [this](bool done) { endSlice(done); }})
{}

void TextFill::start(const QString &text)
{
    m_filling = true;
    m_text = text;
    m_filledUpTo = 0;
    m_breaks = SoftBreaks::breakPoints(text);
    m_nextBreak = 0;
    if (!m_breaks.isEmpty())
        m_softBreaks.expect();
    if (text.size() <= kPiece)
        m_task.runSlice(SlicedTask::kUnlimited);
    else if (!m_paused)
        m_task.schedule();
}

void TextFill::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        m_task.cancel();
    else if (m_filling)
        m_task.schedule();
}

void TextFill::finish()
{
    if (m_filling)
        m_task.runSlice(SlicedTask::kUnlimited);
}

void TextFill::beginSlice()
{
    if (!m_filling)
        return;
    m_cursor = QTextCursor(m_document);
    m_cursor.movePosition(QTextCursor::End);
    // One change for the whole slice: a change within one block has Qt lay that
    // block out at once, which each piece of a long line would be.
    m_cursor.beginEditBlock();
}

SlicedTask::Progress TextFill::fillPiece()
{
    if (!m_filling || m_filledUpTo >= m_text.size())
        return SlicedTask::Progress::Done;
    // Pieces end at a line break, or at a soft break: the search for the line's
    // end goes no further, or a line of megabytes would be searched once a piece.
    const qsizetype nextBreak = m_nextBreak < m_breaks.size() ? m_breaks[m_nextBreak] : m_text.size();
    qsizetype end = std::min(m_text.size(), m_filledUpTo + kPiece);
    if (end < nextBreak) {
        const qsizetype lineEnd = QStringView(m_text).first(nextBreak).indexOf(u'\n', end);
        end = lineEnd < 0 ? nextBreak : lineEnd + 1;
    }
    // A line of megabytes goes in a piece at a time, each in a block of its own.
    QList<qsizetype> softBreak;
    if (m_nextBreak < m_breaks.size() && nextBreak <= end) {
        end = m_breaks[m_nextBreak++];
        softBreak = {end - m_filledUpTo};
    }
    SoftBreaks::insertPlain(m_cursor, QStringView(m_text).mid(m_filledUpTo, end - m_filledUpTo), softBreak);
    m_filledUpTo = end;
    return m_filledUpTo < m_text.size() ? SlicedTask::Progress::More : SlicedTask::Progress::Done;
}

void TextFill::endSlice(bool done)
{
    if (!m_filling)
        return;
    m_cursor.endEditBlock();
    m_cursor = QTextCursor();
    if (!done)
        return;
    m_filling = false;
    m_text.clear();
    m_breaks.clear();
    m_filled();
}

} // namespace quillory
