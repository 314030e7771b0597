// SPDX-License-Identifier: MIT
// The global key handler's view of a held key: one press and one release,
// whichever way the window system repeats it, while the focused window still
// gets every repeat.
#include "shell/keyboardhook.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QTest>
#include <QWindow>

using namespace quillory;
using namespace Qt::StringLiterals;

namespace {

// One key event as the window system delivers it. A time of 0 is an event
// without one.
struct Step
{
    // True for a key press, false for a release; every step of one row is sent in list order.
    bool press;
    int key;
    quint64 time;
    // Passed as the autorep argument of QKeyEvent, so the event already says it is a repeat; rows
    // with and without it expect the same results.
    bool flagged = false;
};

// Spells an event as "+" for a press or "-" for a release, the key's QKeySequence name, and "*"
// for a repeat, so a repeated F1 press reads "+F1*"; the handler log and the window log both use
// it, so each can be compared as one joined string.
QString describe(bool press, int key, bool repeat)
{
    return (press ? u"+"_s : u"-"_s) + QKeySequence(key).toString() + (repeat ? u"*"_s : QString());
}

// What reaches the window after the hook: each key event, a repeat marked.
class RecordingWindow : public QWindow
{
public:
    // Every key event the window received, in arrival order.
    QStringList log;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Reads isAutoRepeat as the event carries it on arrival; the delivered column expects "*"
        // on presses the steps never flagged, so the window's log shows which presses counted as
        // repeats.
        log << describe(true, event->key(), event->isAutoRepeat());
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        log << describe(false, event->key(), event->isAutoRepeat());
    }
};

} // namespace

// Lets QList<Step> be a QTest data column.
Q_DECLARE_METATYPE(QList<Step>)

class TstKeyboardHook : public QObject
{
    Q_OBJECT

private slots:
    void repeatsNeverReachTheHandler_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        // The events the handler should see, joined by spaces; "delivered" is what the window
        // should see.
        QTest::addColumn<QString>("handled");
        QTest::addColumn<QString>("delivered");
        const int f1 = Qt::Key_F1;
        // The presses at 600 and 633 come with no release between, so the handler sees one press
        // and the release at 650, while the window gets both repeats.
        QTest::newRow("held: presses without releases")
            << QList<Step>{{true, f1, 100}, {true, f1, 600}, {true, f1, 633}, {false, f1, 650}}
            << u"+F1 -F1"_s << u"+F1 +F1* +F1* -F1"_s;
        // Each release is followed by a press of the same key at the same time (600, 633); the
        // window gets every one with the presses marked, and the handler sees only the first press
        // and the last release.
        QTest::newRow("held: a release and a press at one moment")
            << QList<Step>{{true, f1, 100},  {false, f1, 600}, {true, f1, 600},
                           {false, f1, 633}, {true, f1, 633},  {false, f1, 650}}
            << u"+F1 -F1"_s << u"+F1 -F1 +F1* -F1 +F1* -F1"_s;
        QTest::newRow("held: repeats the toolkit flags")
            << QList<Step>{{true, f1, 100}, {true, f1, 600, true}, {true, f1, 633, true}, {false, f1, 650}}
            << u"+F1 -F1"_s << u"+F1 +F1* +F1* -F1"_s;
        // Control is held throughout while S repeats, first as a bare press at 650 and then as a
        // release and press pair at 683.
        QTest::newRow("held chord") << QList<Step>{{true, Qt::Key_Control, 100}, {true, Qt::Key_S, 150},
                                                   {true, Qt::Key_S, 650},       {false, Qt::Key_S, 683},
                                                   {true, Qt::Key_S, 683},       {false, Qt::Key_S, 700},
                                                   {false, Qt::Key_Control, 750}}
                                    << u"+Control +S -S -Control"_s
                                    << u"+Control +S +S* -S +S* -S -Control"_s;
        QTest::newRow("held arrow keeps moving") << QList<Step>{{true, Qt::Key_Down, 100},
                                                                {true, Qt::Key_Down, 600},
                                                                {true, Qt::Key_Down, 633},
                                                                {true, Qt::Key_Down, 666},
                                                                {false, Qt::Key_Down, 680}}
                                                 << u"+Down -Down"_s << u"+Down +Down* +Down* +Down* -Down"_s;
        // Releases and presses at different times are real clicks, so both reach the handler.
        QTest::newRow("two presses") << QList<Step>{{true, f1, 100},
                                                    {false, f1, 200},
                                                    {true, f1, 300},
                                                    {false, f1, 400}}
                                     << u"+F1 -F1 +F1 -F1"_s << u"+F1 -F1 +F1 -F1"_s;
        // A press of another key at the moment of a release is no repeat.
        QTest::newRow("another key at the moment of a release")
            << QList<Step>{{true, Qt::Key_A, 100}, {false, Qt::Key_A, 200}, {true, Qt::Key_B, 200}}
            << u"+A -A +B"_s << u"+A -A +B"_s;
        // B's release comes between A's release and A's press at 200, so A's press counts as new.
        QTest::newRow("a release between") << QList<Step>{{true, Qt::Key_A, 100},
                                                          {false, Qt::Key_A, 200},
                                                          {false, Qt::Key_B, 200},
                                                          {true, Qt::Key_A, 200}}
                                           << u"+A -A -B +A"_s << u"+A -A -B +A"_s;
        // Even though every event shares time 100, both clicks are expected to reach the handler
        // whole, with no repeat marks.
        QTest::newRow("clicks at one moment")
            << QList<Step>{{true, f1, 100}, {false, f1, 100}, {true, f1, 100}, {false, f1, 100}}
            << u"+F1 -F1 +F1 -F1"_s << u"+F1 -F1 +F1 -F1"_s;
        // Time 0 means the events carry no time, and each click is expected to reach the handler
        // as it is.
        QTest::newRow("events without a time")
            << QList<Step>{{true, f1, 0}, {false, f1, 0}, {true, f1, 0}, {false, f1, 0}}
            << u"+F1 -F1 +F1 -F1"_s << u"+F1 -F1 +F1 -F1"_s;
    }

    void repeatsNeverReachTheHandler()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QString, handled);
        QFETCH(QString, delivered);
        QStringList seen;
        // Records what the handler is given and returns false; the delivered column expects the
        // window to get every event all the same.
        KeyboardHook hook([&seen](QKeyEvent *event) {
            seen << describe(event->type() == QEvent::KeyPress, event->key(), event->isAutoRepeat());
            return false;
        });
        RecordingWindow window;
        // Control's flag is added only after its press is sent and dropped before its release, so
        // neither Control event carries it but every event between does.
        Qt::KeyboardModifiers mods;
        for (const Step &step : steps) {
            if (step.key == Qt::Key_Control && !step.press)
                mods &= ~Qt::ControlModifier;
            QKeyEvent event(step.press ? QEvent::KeyPress : QEvent::KeyRelease, step.key, mods, QString(),
                            step.flagged);
            // A step time of 0 leaves the event with timestamp 0, its "no time" case.
            event.setTimestamp(step.time);
            QCoreApplication::sendEvent(&window, &event);
            if (step.key == Qt::Key_Control && step.press)
                mods |= Qt::ControlModifier;
            // A key counts as held right after any press, repeats included.
            if (step.press)
                QVERIFY(hook.isHeld(step.key));
            // The window system may hand the next event over on a later turn.
            QCoreApplication::processEvents();
        }
        // The widgets have every event at once; the handler a real release once
        // nothing paired it.
        QCOMPARE(window.log.join(u' '), delivered);
        // Waiting twice the hook's wait lets through any release it was holding back for a pairing
        // press, so the handler log is complete.
        QTest::qWait(2 * KeyboardHook::kRepeatPressWaitMs);
        QCOMPARE(seen.join(u' '), handled);
        // Keys stay held only when the last step is a press, as B does in the "another key" row.
        QCOMPARE(hook.heldKeys().isEmpty(), !steps.last().press);
    }
};

QTEST_MAIN(TstKeyboardHook)
#include "tst_keyboardhook.moc"
