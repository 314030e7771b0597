// SPDX-License-Identifier: MIT
#pragma once

#include "flows/progresstask.h"

#include <QColor>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <map>

namespace quillory {

// The thin bar under the tool bar that stands for long work: reading a document,
// rendering it, laying out a printout. A task shows only once it has gone on for
// kShowDelayMs, so quick work never flickers; the bar is determinate while the
// amount is known and slides while it is not. It lies over the top edge of the
// document and moves nothing when it comes and goes.
class ProgressStrip : public QProgressBar
{
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 300;
    static constexpr int kHeight = 3;

    explicit ProgressStrip(QWidget *parent = nullptr);

    void setColors(const QColor &indicator, const QColor &track);
    // A task did `done` of `total` units (total 0: an unknown amount). The first
    // report starts the task.
    void report(ProgressTask task, qint64 done, qint64 total);
    // The task is over; unknown tasks are ignored.
    void end(ProgressTask task);
    bool isRunning(ProgressTask task) const { return m_tasks.count(task) > 0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Task
    {
        QElapsedTimer since;
        qint64 done = 0;
        qint64 total = 0;
    };
    void refresh();

    std::map<ProgressTask, Task> m_tasks;
    QTimer m_showTimer;
    QTimer m_slideTimer;
    QElapsedTimer m_slideClock;
    QColor m_indicator;
    QColor m_track;
};

} // namespace quillory
