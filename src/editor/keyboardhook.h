// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class QKeyEvent;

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
// the same key with the same time, once the key has been down longer than any
// desktop waits before repeating. Such a press goes on as a repeat (flag set), and
// the key counts as held again.
class KeyboardHook : public QObject
{
    Q_OBJECT
public:
    // `handler` answers whether it handled the event; a handled event goes no further.
    using Handler = std::function<bool(QKeyEvent *event)>;
    explicit KeyboardHook(Handler handler, QObject *parent = nullptr);
    ~KeyboardHook() override;

    bool isHeld(int key) const { return m_held.contains(key); }
    const QSet<int> &heldKeys() const { return m_held; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void forgetReleasedModifiers(Qt::KeyboardModifiers down, int eventKey);
    bool isUnflaggedRepeat(const QKeyEvent *press) const;

    // No desktop starts repeating a key sooner after its press.
    static constexpr quint64 kShortestRepeatDelayMs = 100;

    struct Release
    {
        int key;
        quint64 timestamp;
        // How long the key had been down.
        quint64 heldMs;
    };

    Handler m_handler;
    QSet<int> m_held;
    // When each key last went down (its first press, not a repeat).
    QHash<int, quint64> m_downSince;
    // The last key event, when it was a release: the first half of a repeat's
    // release and press, until the next event says otherwise.
    std::optional<Release> m_lastRelease;
};

} // namespace quillory
