// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QKeyEvent>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>

class QTimer;

namespace quillory {

// Sees every key event of the application before any widget does (at the window
// stage, so each event once) and keeps its own set of keys held down: a press
// adds its key, a release removes it, and the application losing the focus
// clears the set. A modifier key that an event (or the keyboard, when the
// application is active again) reports as up leaves the set at once, so a missed
// release never outlives the keyboard.
//
// Auto-repeated presses and releases are not passed to the handler; they go on to
// the focused widget, so a held arrow still moves and a held letter still types.
// The toolkit's repeat flag is not enough to know them: under X11 a repeat may
// come as a plain press of a key still held down, or as a release and a press of
// the same key with the same time. Such a press goes on as a repeat (flag set).
// So that the release of such a pair never reaches the handler, the release of a
// key held longer than any desktop waits before repeating reaches it only once
// the next key event, or a short wait, shows it was a real one. (The widgets get
// every release at once.)
class KeyboardHook : public QObject
{
    Q_OBJECT
public:
    // `handler` answers whether it handled the event; a handled event goes no
    // further. (A release it is given late has already gone on.)
    using Handler = std::function<bool(QKeyEvent *event)>;
    explicit KeyboardHook(Handler handler, QObject *parent = nullptr);
    ~KeyboardHook() override;

    // No desktop starts repeating a key sooner after its press.
    static constexpr quint64 kShortestRepeatDelayMs = 100;
    // The press of a repeat follows its release within a fraction of a
    // millisecond, though the window system may hand it over on a later turn.
    static constexpr int kRepeatPressWaitMs = 40;

    // A key whose release is not yet known to be real still counts as held.
    bool isHeld(int key) const { return m_held.contains(key); }
    const QSet<int> &heldKeys() const { return m_held; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forgetReleasedModifiers(Qt::KeyboardModifiers down, int eventKey);
    // Passes a release on to the handler and lets its key go.
    bool release(QKeyEvent *event);
    // The release held back was a real one.
    void settleRelease();

    Handler m_handler;
    QSet<int> m_held;
    // When each key last went down (its first press, not a repeat).
    QHash<int, quint64> m_downSince;
    // A release that may be the first half of a repeat, until the next key event
    // or the wait says otherwise.
    std::unique_ptr<QKeyEvent> m_heldBackRelease;
    QTimer *m_releaseWait;
};

} // namespace quillory
