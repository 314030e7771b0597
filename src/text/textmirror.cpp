// SPDX-License-Identifier: MIT
#include "text/textmirror.h"

#include "text/textops.h"

#include <algorithm>
#include <iterator>

namespace quillory {

void TextMirror::reset(QString text, Counting counting)
{
    m_copying = false;
    m_copy.clear();
    m_text = std::move(text);
    ++m_revision;
    m_words = 0;
    m_countedTo = 0;
    m_pending = false;
    if (counting == Counting::Now)
        continueCounting(m_text.size());
}

bool TextMirror::continueCounting(qint64 units)
{
    if (!isCounting())
        return true;
    const qint64 n = std::min<qint64>(units, m_text.size() - m_countedTo);
    const bool afterSpace = m_countedTo == 0 || textops::isWordSpace(m_text.at(m_countedTo - 1).unicode());
    m_words += countRuns(QStringView(m_text).mid(m_countedTo, n), afterSpace);
    m_countedTo += n;
    return !isCounting();
}

void TextMirror::beginPrivateCopy()
{
    m_copy = QString(m_text.size(), Qt::Uninitialized);
    m_copied = 0;
    m_copying = true;
}

bool TextMirror::continuePrivateCopy(qint64 units)
{
    if (!m_copying)
        return false;
    const qint64 n = std::min<qint64>(units, m_text.size() - m_copied);
    std::copy_n(m_text.constData() + m_copied, n, m_copy.data() + m_copied);
    m_copied += n;
    if (m_copied < m_text.size())
        return false;
    m_text = std::move(m_copy);
    m_copy = QString();
    m_copying = false;
    return true;
}

qint64 TextMirror::countRuns(QStringView text, bool afterSpace)
{
    // Runs of non-space units are exactly the pieces of the trimmed, split text.
    qint64 runs = 0;
    bool previousSpace = afterSpace;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Most text is ASCII: decide those without the full table.
        const bool space = c < 0x80 ? (c == u' ' || char16_t(c - u'\t') <= char16_t(u'\r' - u'\t'))
                                    : textops::isWordSpace(c);
        runs += previousSpace && !space ? 1 : 0;
        previousSpace = space;
    }
    return runs;
}

void TextMirror::replaceEach(const QList<qint64> &starts, qint64 length, QStringView replacement)
{
    m_copying = false;
    m_copy.clear();
    m_pending = false;
    ++m_revision;
    const qint64 growth = replacement.size() - length;
    const qint64 oldSize = m_text.size();
    if (growth > 0) {
        // Back to front: every piece moves towards the end, over text already moved.
        m_text.resize(oldSize + starts.size() * growth);
        QChar *d = m_text.data();
        qint64 end = oldSize;
        for (qsizetype i = starts.size() - 1; i >= 0; --i) {
            const qint64 start = starts.at(i);
            const qint64 newStart = start + i * growth;
            std::copy_backward(d + start + length, d + end,
                               d + newStart + replacement.size() + (end - start - length));
            std::copy_n(replacement.data(), replacement.size(), d + newStart);
            end = start;
        }
    } else if (!starts.isEmpty()) {
        // Front to back: every piece moves towards the start.
        QChar *d = m_text.data();
        qint64 write = starts.constFirst();
        for (qsizetype i = 0; i < starts.size(); ++i) {
            write = std::copy_n(replacement.data(), replacement.size(), d + write) - d;
            const qint64 from = starts.at(i) + length;
            const qint64 to = i + 1 < starts.size() ? starts.at(i + 1) : oldSize;
            write = std::copy(d + from, d + to, d + write) - d;
        }
        m_text.truncate(write);
    }
    m_words = 0;
    m_countedTo = 0;
    continueCounting(m_text.size());
}

void TextMirror::noteChange(qint64 position, qint64 removed, qint64 added)
{
    if (m_copying) {
        m_copying = false;
        m_copy.clear();
    }
    if (!m_pending) {
        m_pending = true;
        m_start = position;
        m_oldEnd = position + removed;
        m_newEnd = position + added;
        return;
    }
    // The live text is old[0, start) + changed part + old[oldEnd, ...); widen the
    // changed part so it covers the new edit as well.
    const qint64 endBefore = std::max(m_newEnd, position + removed);
    m_oldEnd += endBefore - m_newEnd;
    m_newEnd = endBefore - removed + added;
    m_start = std::min(m_start, position);
}

TextMirror::Commit TextMirror::commit(qint64 liveLength, const Fetch &fetch)
{
    Commit result;
    if (!m_pending)
        return result;
    m_pending = false;

    const bool consistent = m_start >= 0 && m_start <= m_oldEnd && m_oldEnd <= m_text.size() &&
                            m_start <= m_newEnd && m_newEnd <= liveLength &&
                            m_text.size() - (m_oldEnd - m_start) + (m_newEnd - m_start) == liveLength;
    if (!consistent) {
        m_start = 0;
        m_oldEnd = m_text.size();
        m_newEnd = liveLength;
    }
    const QString added = fetch(m_start, m_newEnd);
    const QStringView removed = QStringView(m_text).mid(m_start, m_oldEnd - m_start);
    if (added == removed)
        return result;
    result.changed = true;
    ++m_revision;

    // A single inserted unit: after the common prefix the rest must line up.
    if (added.size() == removed.size() + 1) {
        qsizetype prefix = 0;
        while (prefix < removed.size() && added.at(prefix) == removed.at(prefix))
            ++prefix;
        if (QStringView(added).mid(prefix + 1) == removed.mid(prefix))
            result.insertedAt = m_start + prefix;
    }

    // Words: a word is a run of non-space units, counted where it starts. Only the
    // changed units and the one after them can start or stop starting a run, so
    // those are counted before and after, whatever the length of the runs around
    // them (a picture inline is one run of megabytes).
    const qint64 a = m_start;
    const qint64 b = std::min<qint64>(m_oldEnd + 1, m_text.size());
    const bool afterSpace = a == 0 || textops::isWordSpace(m_text.at(a - 1).unicode());
    const qint64 delta = (m_newEnd - m_start) - (m_oldEnd - m_start);
    if (b <= m_countedTo) {
        const qint64 before = countRuns(QStringView(m_text).mid(a, b - a), afterSpace);
        m_text.replace(m_start, m_oldEnd - m_start, added);
        const qint64 after = countRuns(QStringView(m_text).mid(a, b + delta - a), afterSpace);
        m_words += after - before;
        m_countedTo += delta;
    } else {
        // The change reaches past what is counted so far: count up to its start
        // only. A change wholly after that leaves the counted part as it is.
        if (a < m_countedTo) {
            m_words -= countRuns(QStringView(m_text).mid(a, m_countedTo - a), afterSpace);
            m_countedTo = a;
        }
        m_text.replace(m_start, m_oldEnd - m_start, added);
    }
    return result;
}

bool TextMirror::isOverwritableInsertion(const Commit &commit, qint64 caretOffset) const
{
    if (commit.insertedAt < 0)
        return false;
    const qint64 o = caretOffset;
    if (o - 1 < 0 || o - 1 >= m_text.size())
        return false;
    // Removing any unit of the run of equal units around the insertion gives the
    // same text back, so the caret may stand anywhere after that run's units.
    const QChar unit = m_text.at(commit.insertedAt);
    const qint64 lo = std::min(o - 1, commit.insertedAt);
    const qint64 hi = std::max(o - 1, commit.insertedAt);
    for (qint64 i = lo; i <= hi; ++i) {
        if (m_text.at(i) != unit)
            return false;
    }
    if (unit == u'\n')
        return false;
    return o < m_text.size() && m_text.at(o) != u'\n';
}

} // namespace quillory
