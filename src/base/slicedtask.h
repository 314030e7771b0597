// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <limits>

namespace quillory {

// Work done a slice at a time on later turns of the event loop, so the window
// answers input in between. A slice runs the work's step again and again until
// the work is done, a step asks to stop the slice, or the slice's time is spent;
// then, unless done, the next slice is posted to the next turn.
//
// At most one slice waits at a time. Cancelling, or destroying the task (it is
// meant to be a member of its owner), drops the slice that waits.
class SlicedTask : public QObject
{
public:
    // What a step reports.
    enum class Progress {
        More,  // more to do; the slice goes on while it has time
        Yield, // more to do, in the next slice
        Done,  // the whole work is done
    };

    // How the next slice is posted.
    enum class Next {
        // A queued call: it runs in the next round of posted events, ahead of the
        // repaint of an edit made before it was posted.
        Posted,
        // A zero-interval timer: it runs after the events posted before it.
        Timer,
    };

    // The time of one slice: a share of the turn's budget (TurnBudget), or a
    // fixed time for work that keeps to its own.
    struct Budget
    {
        static Budget shareOfTurn(qint64 wantedNs) { return {wantedNs, true}; }
        static Budget fixed(qint64 ns) { return {ns, false}; }
        qint64 ns;
        bool fromTurn;
    };

    struct Work
    {
        // Before a slice's first step (optional).
        std::function<void()> beginSlice;
        std::function<Progress()> step;
        // After its last step, with whether the work is done (optional).
        std::function<void(bool done)> endSlice;
    };

    static constexpr qint64 kUnlimited = std::numeric_limits<qint64>::max();

    SlicedTask(Budget budget, Work work, Next next = Next::Posted, QObject *parent = nullptr);

    // Posts a slice to the next turn, unless one is waiting already.
    void schedule();
    // Drops the slice that waits, if any.
    void cancel();
    bool isScheduled() const { return m_scheduled; }

    // Runs a slice now, in the place of any that waits; `budgetNs` kUnlimited runs
    // the work to its end or to a step's Yield. True when the work is done;
    // otherwise the next slice is posted.
    bool runSlice(qint64 budgetNs);

    // The slice running now, for steps that watch the time within themselves.
    qint64 sliceElapsedNs() const { return m_clock.nsecsElapsed(); }
    qint64 sliceBudgetNs() const { return m_sliceBudgetNs; }
    bool isSliceSpent() const { return sliceElapsedNs() >= m_sliceBudgetNs; }

private:
    void runScheduled();

    Budget m_budget;
    Work m_work;
    Next m_next;
    QTimer m_timer;
    bool m_scheduled = false;
    // Tells a posted slice that was cancelled from the one posted after it.
    quint64 m_generation = 0;
    QElapsedTimer m_clock;
    qint64 m_sliceBudgetNs = kUnlimited;
};

} // namespace quillory
