// SPDX-License-Identifier: MIT
#include "shell/progressstrip.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quillory {

namespace {

// Gives the accessible name of the task the strip shows. A value outside the switch yields an
// empty name.
QString taskName(ProgressTask task)
{
    switch (task) {
    case ProgressTask::Load:
        return QStringLiteral("Opening the document");
    case ProgressTask::Render:
        return QStringLiteral("Rendering the document");
    case ProgressTask::Print:
        return QStringLiteral("Preparing the printout");
    }
    return {};
}

// One pass of the sliding segment of an unknown amount of work.
constexpr int kSlidePeriodMs = 1400;

} // namespace

ProgressStrip::ProgressStrip(QWidget *parent) : QProgressBar(parent)
{
    setObjectName(QStringLiteral("progressStrip"));
    setTextVisible(false);
    setFixedHeight(kHeight);
    // A range of 0..1000 gives determinate progress per-mille resolution; refresh switches to 0..0
    // for unknown amounts and back again.
    setRange(0, 1000);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    // Runs refresh again when the earliest waiting task reaches the show delay, since that task
    // may send no further report to trigger it.
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &ProgressStrip::refresh);
    // Repaints about thirty times a second while sliding; paintEvent derives the segment's
    // position from m_slideClock, not from a counter.
    m_slideTimer.setInterval(33);
    connect(&m_slideTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ProgressStrip::setColors(const QColor &indicator, const QColor &track)
{
    m_indicator = indicator;
    m_track = track;
    update();
}

void ProgressStrip::report(ProgressTask task, qint64 done, qint64 total)
{
    // try_emplace starts the clock only on a task's first report; later reports keep it, so the
    // show delay counts from the task's start.
    auto [it, isNew] = m_tasks.try_emplace(task);
    if (isNew)
        it->second.since.start();
    it->second.done = done;
    it->second.total = total;
    refresh();
}

void ProgressStrip::end(ProgressTask task)
{
    if (m_tasks.erase(task) > 0)
        refresh();
}

void ProgressStrip::refresh()
{
    // The task shown is the one that has run longest past the delay.
    const Task *shown = nullptr;
    ProgressTask shownTask = ProgressTask::Load;
    qint64 soonest = -1;
    for (const auto &[task, state] : m_tasks) {
        const qint64 age = state.since.elapsed();
        if (age >= kShowDelayMs) {
            // Among tasks past the delay, the oldest wins. Two tasks at 500 and 900 ms show the
            // 900 ms one.
            if (!shown || age > shown->since.elapsed()) {
                shown = &state;
                shownTask = task;
            }
        } else if (soonest < 0 || kShowDelayMs - age < soonest) {
            soonest = kShowDelayMs - age;
        }
    }
    // An active timer is left running, not restarted.
    if (soonest >= 0 && !m_showTimer.isActive())
        m_showTimer.start(int(soonest) + 1);
    if (!shown) {
        m_slideTimer.stop();
        hide();
        return;
    }
    const bool known = shown->total > 0;
    if (known) {
        m_slideTimer.stop();
        setRange(0, 1000);
        // Converts done/total to per-mille and clamps it. For example, 3 of 8 gives 375, and a
        // done beyond total stays at 1000.
        setValue(int(std::clamp<double>(1000.0 * double(shown->done) / double(shown->total), 0, 1000)));
    } else {
        // An unknown amount: the range 0..0, as assistive technology expects.
        setRange(0, 0);
        // The clock restarts only when sliding begins, so repeated unknown-amount reports do not
        // make the segment jump back.
        if (!m_slideTimer.isActive()) {
            m_slideClock.start();
            m_slideTimer.start();
        }
    }
    setAccessibleName(taskName(shownTask));
    if (isHidden()) {
        show();
        raise();
    }
    update();
}

void ProgressStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF area = rect();
    p.fillRect(area, m_track.isValid() ? m_track : palette().color(QPalette::Mid));
    const QColor indicator = m_indicator.isValid() ? m_indicator : palette().color(QPalette::Highlight);
    // When the range is non-empty the strip paints the filled share. The 0..0 range set for
    // unknown amounts falls through to the sliding segment.
    if (maximum() > minimum()) {
        const double share = double(value() - minimum()) / double(maximum() - minimum());
        p.fillRect(QRectF(area.left(), area.top(), area.width() * share, area.height()), indicator);
        return;
    }
    // A segment a third of the width long slides across, entering and leaving.
    const double phase =
        double(m_slideClock.isValid() ? m_slideClock.elapsed() % kSlidePeriodMs : 0) / kSlidePeriodMs;
    const double segment = area.width() / 3;
    const double left = -segment + phase * (area.width() + segment);
    p.fillRect(QRectF(left, area.top(), segment, area.height()).intersected(area), indicator);
}

} // namespace quillory
