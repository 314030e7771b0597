// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QTextDocument>

#include <functional>

namespace quillory {

// Lays a shown document out only as far as the reader may soon look: a few screens
// below the place shown, and enough of it for the scroll bar to tell the whole
// length; then the layout rests until the reader scrolls on or someone waits for a
// place further down (whenLaidOutTo).
//
// Qt lays a document out in the background in steps on a timer of its own, steps
// that grow to 200 000 characters and cost time in proportion to the document's
// tables however little they lay out. That timer is taken over: Qt's first few
// steps run, then each tick is a step of this class's size, and the timer rests
// (registered again under its own id with an interval of a day) when the reader
// needs no more.
class LazyLayout : public QObject
{
    Q_OBJECT
public:
    // What the layout asks of the view that shows the document.
    struct Reader
    {
        // The viewport's height, and the top of the place shown (document y).
        std::function<int()> screenHeight;
        std::function<int()> scrollTop;
        // A scroll offset the view will go back to once laid out there, or -1.
        std::function<int()> restoreTarget;
        // Some text is passed over for now: the layout goes to the end to show it.
        std::function<bool()> hasGaps;
    };

    // A background layout step aims at this many milliseconds.
    static constexpr int kStepMs = 20;
    // The interval of Qt's layout step timer while the layout goes on.
    static constexpr int kTimerMs = 10;

    explicit LazyLayout(Reader reader, QObject *parent = nullptr);

    // The view shows `doc` now: its layout starts from the top.
    void attach(QTextDocument *doc);
    // `doc` leaves (for the freeing thread): its layout is watched no more.
    void release(QTextDocument *doc);
    // The text changed from `from` on: Qt lays the change out, and what follows it
    // in its steps, which rest.
    void documentChanged(int from);
    // The layout below `from` changed (folds): it is known to be done up to there.
    void laidOutOnlyTo(int from);
    // Qt's layout went back to its smallest steps (formats changed); its own steps
    // grow them again.
    void letQtStepAgain() { m_ownSteps = 0; }
    // The document is laid out again from its start (a new width).
    void restart();
    // The reader moved or the view grew: the layout goes on if they need more.
    void resumeIfNeeded();
    // The layout goes on, the progress showing meanwhile.
    void goOn();

    // Runs `then` once the layout has reached `position` (at once when it has),
    // laying out in short steps meanwhile; a later call replaces an earlier one
    // waiting.
    void whenLaidOutTo(int position, std::function<void()> then);
    // Runs what waits for a place, if the layout has reached it.
    void runWaitingIfReached();
    // Runs what waits, whatever the place (the layout got to the end).
    void runWaiting();
    int waitedPosition() const { return m_goalPosition; }
    bool isWaited() const { return bool(m_afterGoal); }

    // The reader jumped to a place far below the layout, down to document y
    // `bottom`: it is painted empty until the layout gets there.
    void waitForJump(qreal bottom);
    void forgetJump() { m_jumpGoal = 0; }

    // One step now.
    void layOutSomeMore();
    // The view laid out up to `position` (document y `height`) itself.
    void noteLaidOut(int position, qreal height);
    void setLaidOutHeight(qreal height) { m_laidOutHeight = height; }

    // Where the layout is known to be done up to (a character position), and the
    // bottom of what is laid out.
    int position() const { return m_position; }
    qreal laidOutHeight() const { return m_laidOutHeight; }
    // The same, or the whole document when it is laid out to its end.
    int laidOutTo() const;
    bool isLaidOutToEnd() const;
    bool isResting() const { return m_parked; }
    // A place (document y) so far below the layout that painting it would lay out
    // for long.
    bool isFarAhead(qreal y) const;

signals:
    // The layout goes on after a rest, or someone waits for it.
    void resumed();
    // A tick of the layout passed: the rendering may be done or further on.
    void stepped();
    // The layout got to `position` in its steps.
    void advanced(int position);
    // The place the reader jumped to is laid out now.
    void jumpReached();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One tick of the background layout: a step when the reader may need more, or
    // a rest when not.
    void step();
    bool needsMore() const;
    // Qt's step timer of the document is registered (running or resting).
    bool hasStepTimer() const;
    void park();
    void resume();
    // Gives Qt's step timer a new interval, keeping its id.
    void setStepInterval(int ms, Qt::TimerType type);

    Reader m_reader;
    QPointer<QTextDocument> m_document;
    int m_position = 0;
    qreal m_laidOutHeight = 0;
    // Characters the next step takes on, adapted to the time a step takes.
    int m_stepChars = 4000;
    // Qt's own layout steps run since the document was shown or changed.
    int m_ownSteps = 0;
    int m_stepTimerId = -1;
    bool m_parked = false;
    // A place someone waits for, and a height the reader jumped to; -1 and 0 for none.
    int m_goalPosition = -1;
    std::function<void()> m_afterGoal;
    qreal m_jumpGoal = 0;
};

} // namespace quillory
