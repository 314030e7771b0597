// SPDX-License-Identifier: MIT
#include "preview/lazylayout.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTimerEvent>

#include <algorithm>

namespace quillory {

namespace {

// Qt's own layout steps allowed to run on a new or changed document (2000 to 32 000
// characters).
constexpr int kOwnSteps = 4;
// The layout goes this many screens ahead of the place shown, and at least over
// this share of the document, so that the scroll bar's length (Qt extrapolates it
// from the share laid out, in whole percent) is close to the truth.
constexpr int kScreensAhead = 8;
constexpr double kEstimateShare = 0.03;
// A place further below the layout than this many screens is not laid out while
// it is painted (that could take seconds): it shows empty until the layout has
// got there in its steps.
constexpr int kFarScreens = 2;
// The interval of the layout's step timer while the layout rests: it stays
// registered, so Qt's own bookkeeping of it holds, but never fires in practice.
constexpr int kRestingIntervalMs = 24 * 60 * 60 * 1000;
// The bounds of a step, in characters.
constexpr int kLeastStepChars = 500;
constexpr int kMostStepChars = 32'000;

} // namespace

LazyLayout::LazyLayout(Reader reader, QObject *parent) : QObject(parent), m_reader(std::move(reader))
{}

void LazyLayout::attach(QTextDocument *doc)
{
    m_document = doc;
    doc->documentLayout()->installEventFilter(this);
    m_position = 0;
    m_laidOutHeight = 0;
    m_ownSteps = 0;
    m_stepTimerId = -1;
    m_parked = false;
    m_goalPosition = -1;
    m_afterGoal = {};
    m_jumpGoal = 0;
}

void LazyLayout::release(QTextDocument *doc)
{
    // Looked up, not asked for: asking makes a layout for a document without one.
    if (auto *layout = doc->findChild<QAbstractTextDocumentLayout *>(QString(), Qt::FindDirectChildrenOnly))
        layout->removeEventFilter(this);
}

void LazyLayout::documentChanged(int from)
{
    m_position = std::min(m_position, from);
    m_ownSteps = 0;
    resume();
}

void LazyLayout::laidOutOnlyTo(int from)
{
    m_position = std::min(m_position, from);
}

bool LazyLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Timer || !m_document || watched != m_document->documentLayout())
        return false;
    // The layout has two timers: the step timer (10 ms) and a zero-interval one
    // that reports the new document size. Only the first is replaced.
    const int id = static_cast<QTimerEvent *>(event)->timerId();
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(watched);
    for (const auto &timer : timers) {
        if (timer.timerId == id && timer.interval > 0) {
            // Every layout call costs time in proportion to the document's
            // tables, however little it lays out, and Qt's calls lay out as
            // much as its step size, which only grows in its own steps (from
            // 1000 characters, doubling each time). Its first steps run, so
            // that a call lays out 32 000 characters: at 2000 a document with
            // thousands of tables took minutes to lay out.
            m_stepTimerId = id;
            emit stepped();
            // A new width (or a theme's font) lays the document out again
            // from its start, and Qt's steps start small again.
            if (m_position >= m_document->characterCount() - 1)
                restart();
            if (m_ownSteps < kOwnSteps) {
                ++m_ownSteps;
                return false;
            }
            step();
            return true;
        }
    }
    return false;
}

void LazyLayout::layOutSomeMore()
{
    QTextDocument *doc = m_document;
    QElapsedTimer timer;
    timer.start();
    const int target = std::min(doc->characterCount() - 1, m_position + m_stepChars);
    const QTextBlock block = doc->findBlock(std::max(0, target));
    // Asking for a block's place lays the document out up to that block.
    m_laidOutHeight = doc->documentLayout()->blockBoundingRect(block).bottom();
    m_position = block.position() + block.length();
    const qint64 elapsed = timer.elapsed();
    // Steps grow slowly and stay small: text that lays out fast may be followed by
    // tables that take ten times as long.
    if (elapsed < kStepMs / 2)
        m_stepChars = std::min(m_stepChars * 3 / 2, kMostStepChars);
    else if (elapsed > kStepMs)
        m_stepChars = std::max(kLeastStepChars, int(m_stepChars * kStepMs / elapsed));
}

void LazyLayout::step()
{
    if (!needsMore()) {
        park();
        emit stepped();
        return;
    }
    layOutSomeMore();
    runWaitingIfReached();
    if (m_jumpGoal > 0 && m_laidOutHeight >= m_jumpGoal) {
        m_jumpGoal = 0;
        emit jumpReached();
    }
    emit advanced(m_position);
}

bool LazyLayout::isLaidOutToEnd() const
{
    if (!m_document)
        return true;
    // The step timer is there (running or resting) for as long as there is more to
    // lay out.
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(m_document->documentLayout());
    return std::none_of(timers.begin(), timers.end(), [](const auto &t) { return t.interval > 0; });
}

int LazyLayout::laidOutTo() const
{
    return isLaidOutToEnd() ? m_document->characterCount() : m_position;
}

bool LazyLayout::hasStepTimer() const
{
    if (m_stepTimerId < 0 || !m_document)
        return false;
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(m_document->documentLayout());
    return std::any_of(timers.begin(), timers.end(),
                       [this](const auto &t) { return t.timerId == m_stepTimerId; });
}

bool LazyLayout::needsMore() const
{
    const int count = m_document->characterCount();
    if (m_position >= count - 1 || isLaidOutToEnd())
        return false;
    // Gaps are shown again once the layout has got to the end (cheap: they are
    // passed over).
    if (m_reader.hasGaps())
        return true;
    if (m_goalPosition > m_position || m_position < count * kEstimateShare)
        return true;
    const int screen = m_reader.screenHeight();
    qreal wanted = m_reader.scrollTop() + screen * (1 + kScreensAhead);
    wanted = std::max(wanted, m_jumpGoal);
    if (const int restore = m_reader.restoreTarget(); restore >= 0)
        wanted = std::max(wanted, qreal(restore + screen));
    return m_laidOutHeight < wanted;
}

void LazyLayout::park()
{
    // Qt may have stopped it and freed its id: the layout got to the end.
    if (m_parked || !hasStepTimer())
        return;
    setStepInterval(kRestingIntervalMs, Qt::VeryCoarseTimer);
    m_parked = true;
}

void LazyLayout::setStepInterval(int ms, Qt::TimerType type)
{
    // Re-registered under its own id, so Qt stops and frees it as ever.
    auto *dispatcher = QAbstractEventDispatcher::instance();
    dispatcher->unregisterTimer(m_stepTimerId);
    dispatcher->registerTimer(m_stepTimerId, ms, type, m_document->documentLayout());
}

void LazyLayout::resume()
{
    if (!m_parked)
        return;
    m_parked = false;
    emit resumed();
    // Stopped by Qt meanwhile (laid out to the end by someone asking): its id may
    // be someone else's by now.
    if (!hasStepTimer())
        return;
    setStepInterval(kTimerMs, Qt::CoarseTimer);
}

void LazyLayout::resumeIfNeeded()
{
    if (m_parked && needsMore())
        resume();
}

void LazyLayout::restart()
{
    m_position = 0;
    m_laidOutHeight = 0;
    m_ownSteps = 0;
    resume();
}

void LazyLayout::goOn()
{
    emit resumed();
    resume();
    emit stepped();
}

void LazyLayout::whenLaidOutTo(int position, std::function<void()> then)
{
    if (position <= m_position || isLaidOutToEnd()) {
        m_goalPosition = -1;
        m_afterGoal = {};
        then();
        return;
    }
    m_goalPosition = position;
    m_afterGoal = std::move(then);
    goOn();
}

void LazyLayout::runWaitingIfReached()
{
    if (m_goalPosition >= 0 && m_position >= m_goalPosition)
        runWaiting();
}

void LazyLayout::runWaiting()
{
    m_goalPosition = -1;
    if (auto then = std::exchange(m_afterGoal, {}))
        then();
}

void LazyLayout::waitForJump(qreal bottom)
{
    m_jumpGoal = bottom;
    goOn();
}

void LazyLayout::noteLaidOut(int position, qreal height)
{
    m_position = position;
    m_laidOutHeight = height;
}

bool LazyLayout::isFarAhead(qreal y) const
{
    return y > m_laidOutHeight + kFarScreens * m_reader.screenHeight() && !isLaidOutToEnd();
}

} // namespace quillory
