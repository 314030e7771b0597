// SPDX-License-Identifier: MIT
#include "base/slicedtask.h"
#include "base/turnbudget.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace quillory;

Q_DECLARE_METATYPE(SlicedTask::Next)

namespace {

// Counts what a task did: steps, slices, and the steps of each slice.
struct Log
{
    int steps = 0;
    int slices = 0;
    int doneSlices = 0;
    QList<int> stepsPerSlice;
};

// Work of `total` steps that logs itself; each step burns `burnNs` of time.
SlicedTask::Work countedWork(const std::shared_ptr<Log> &log, int total, qint64 burnNs = 0)
{
    return {
        [log] {
            ++log->slices;
            log->stepsPerSlice.append(0);
        },
        [log, total, burnNs] {
            if (burnNs > 0) {
                QElapsedTimer clock;
                clock.start();
                while (clock.nsecsElapsed() < burnNs) {
                }
            }
            ++log->steps;
            ++log->stepsPerSlice.last();
            return log->steps >= total ? SlicedTask::Progress::Done : SlicedTask::Progress::More;
        },
        [log](bool done) { log->doneSlices += done ? 1 : 0; },
    };
}

// Lets the event loop turn long enough for any slice that waits to run.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QTest::qWait(10);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestSlicedTask : public QObject
{
    Q_OBJECT

private slots:
    void runsToTheEndOverSeveralTurns_data()
    {
        QTest::addColumn<SlicedTask::Next>("next");
        QTest::newRow("posted") << SlicedTask::Next::Posted;
        QTest::newRow("timer") << SlicedTask::Next::Timer;
    }

    // A budget of nothing still lets one step through per slice: five steps, five
    // slices, none of them on the turn that scheduled the first.
    void runsToTheEndOverSeveralTurns()
    {
        QFETCH(SlicedTask::Next, next);
        auto log = std::make_shared<Log>();
        SlicedTask task(SlicedTask::Budget::fixed(0), countedWork(log, 5), next);
        task.schedule();
        QVERIFY(task.isScheduled());
        QCOMPARE(log->steps, 0);
        QTRY_COMPARE(log->doneSlices, 1);
        settle();
        QCOMPARE(log->steps, 5);
        QCOMPARE(log->slices, 5);
        QCOMPARE(log->doneSlices, 1);
        QVERIFY(!task.isScheduled());
    }

    // Steps of at least 2 ms in slices of 5 ms: a slice takes at most three of them
    // (it stops once its time is spent) and at least one.
    void yieldsWhenTheBudgetIsSpent()
    {
        auto log = std::make_shared<Log>();
        SlicedTask task(SlicedTask::Budget::fixed(5'000'000), countedWork(log, 12, 2'000'000));
        task.schedule();
        QTRY_COMPARE_WITH_TIMEOUT(log->doneSlices, 1, 10'000);
        QCOMPARE(log->steps, 12);
        QVERIFY2(log->slices >= 4, qPrintable(QString::number(log->slices)));
        for (int steps : std::as_const(log->stepsPerSlice))
            QVERIFY(steps >= 1 && steps <= 3);
    }

    // A step that asks to yield ends its slice however much time is left.
    void aStepCanEndItsSlice()
    {
        int steps = 0;
        int slices = 0;
        SlicedTask task(SlicedTask::Budget::fixed(SlicedTask::kUnlimited),
                        {[&] { ++slices; },
                         [&] {
                             ++steps;
                             return steps == 4   ? SlicedTask::Progress::Done
                                    : steps == 2 ? SlicedTask::Progress::Yield
                                                 : SlicedTask::Progress::More;
                         },
                         {}});
        QVERIFY(!task.runSlice(SlicedTask::kUnlimited));
        QCOMPARE(steps, 2);
        QVERIFY(task.isScheduled());
        QTRY_COMPARE(steps, 4);
        QCOMPARE(slices, 2);
    }

    // A share of the turn is what TurnBudget grants: never more than asked, never
    // less than its minimum.
    void aShareOfTheTurnComesFromTheTurnBudget()
    {
        QList<qint64> budgets;
        SlicedTask *running = nullptr;
        SlicedTask task(SlicedTask::Budget::shareOfTurn(3'000'000),
                        {{},
                         [&] {
                             budgets.append(running->sliceBudgetNs());
                             return budgets.size() == 3 ? SlicedTask::Progress::Done
                                                        : SlicedTask::Progress::Yield;
                         },
                         {}});
        running = &task;
        task.schedule();
        QTRY_COMPARE(budgets.size(), 3);
        for (qint64 budget : std::as_const(budgets))
            QVERIFY(budget >= TurnBudget::kMinimumNs && budget <= 3'000'000);
    }

    void cancelStopsIt_data() { runsToTheEndOverSeveralTurns_data(); }

    void cancelStopsIt()
    {
        QFETCH(SlicedTask::Next, next);
        auto log = std::make_shared<Log>();
        SlicedTask task(SlicedTask::Budget::fixed(0), countedWork(log, 5), next);
        // Before its first slice.
        task.schedule();
        task.cancel();
        QVERIFY(!task.isScheduled());
        settle();
        QCOMPARE(log->slices, 0);
        // Midway: one slice run, the next one dropped.
        QVERIFY(!task.runSlice(0));
        QVERIFY(task.isScheduled());
        task.cancel();
        settle();
        QCOMPARE(log->slices, 1);
        // Scheduled again, it goes on where it stopped.
        task.schedule();
        QTRY_COMPARE(log->doneSlices, 1);
        QCOMPARE(log->steps, 5);
    }

    void destroyingTheOwnerStopsIt_data() { runsToTheEndOverSeveralTurns_data(); }

    void destroyingTheOwnerStopsIt()
    {
        QFETCH(SlicedTask::Next, next);
        auto log = std::make_shared<Log>();
        auto *owner = new QObject;
        QPointer<SlicedTask> task =
            new SlicedTask(SlicedTask::Budget::fixed(0), countedWork(log, 5), next, owner);
        task->schedule();
        delete owner;
        QVERIFY(task.isNull());
        settle();
        QCOMPARE(log->slices, 0);
    }

    void schedulingAgainDoesNotDoubleUp_data() { runsToTheEndOverSeveralTurns_data(); }

    // Scheduled twice before it runs, or again from within a step that is not the
    // last: still one slice a turn, and none after the work is done.
    void schedulingAgainDoesNotDoubleUp()
    {
        QFETCH(SlicedTask::Next, next);
        auto log = std::make_shared<Log>();
        SlicedTask *running = nullptr;
        SlicedTask::Work work = countedWork(log, 3);
        work.step = [log, step = work.step, &running] {
            if (log->steps < 2)
                running->schedule();
            return step();
        };
        SlicedTask task(SlicedTask::Budget::fixed(0), work, next);
        running = &task;
        task.schedule();
        task.schedule();
        QTRY_COMPARE(log->doneSlices, 1);
        settle();
        QCOMPARE(log->slices, 3);
        QCOMPARE(log->steps, 3);
        QVERIFY(!task.isScheduled());
    }

    // A slice run at once (a caller that needs the result now) takes the place of
    // the one that waits.
    void aSliceRunNowReplacesTheWaitingOne()
    {
        auto log = std::make_shared<Log>();
        SlicedTask task(SlicedTask::Budget::fixed(0), countedWork(log, 2));
        task.schedule();
        QVERIFY(task.runSlice(SlicedTask::kUnlimited));
        QVERIFY(!task.isScheduled());
        settle();
        QCOMPARE(log->slices, 1);
        QCOMPARE(log->steps, 2);
    }
};

QTEST_GUILESS_MAIN(TestSlicedTask)
#include "tst_slicedtask.moc"
