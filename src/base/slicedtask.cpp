// SPDX-License-Identifier: MIT
#include "base/slicedtask.h"

#include "base/turnbudget.h"

namespace quillory {

SlicedTask::SlicedTask(Budget budget, Work work, Next next, QObject *parent)
    : QObject(parent), m_budget(budget), m_work(std::move(work)), m_next(next)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &SlicedTask::runScheduled);
}

void SlicedTask::schedule()
{
    // At most one slice waits at a time: a repeated schedule changes nothing.
    if (m_scheduled)
        return;
    m_scheduled = true;
    if (m_next == Next::Timer) {
        m_timer.start();
        return;
    }
    // The call goes with this object, so it is dropped when the task is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this, generation = m_generation] {
            // A queued call cannot be withdrawn, so one posted before a cancel carries the older
            // generation and does nothing when it arrives.
            if (generation == m_generation)
                runScheduled();
        },
        Qt::QueuedConnection);
}

void SlicedTask::cancel()
{
    if (!m_scheduled)
        return;
    m_scheduled = false;
    ++m_generation;
    m_timer.stop();
}

void SlicedTask::runScheduled()
{
    // With a share of the turn, wanting 4 ms after earlier slices spent 7 of the turn's 8 ms
    // grants max(1, min(4, 1)) = 1 ms.
    runSlice(m_budget.fromTurn ? TurnBudget::grant(m_budget.ns) : m_budget.ns);
}

bool SlicedTask::runSlice(qint64 budgetNs)
{
    // Running now takes the place of any waiting slice, so it cannot run a second time.
    cancel();
    m_sliceBudgetNs = budgetNs;
    m_clock.start();
    if (m_work.beginSlice)
        m_work.beginSlice();
    Progress progress;
    do {
        progress = m_work.step();
    } while (progress == Progress::More && !isSliceSpent());
    const bool done = progress == Progress::Done;
    if (m_work.endSlice)
        m_work.endSlice(done);
    if (!done)
        schedule();
    return done;
}

} // namespace quillory
