// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSet>

#include <functional>

class QKeyEvent;

namespace quillory {

// Sees every key event of the application before any widget does (at the window
// stage, so each event once) and keeps its own set of keys held down: a press
// adds its key, a release removes it, and the application losing the focus
// clears the set. A modifier key that an event (or the keyboard, when the
// application is active again) reports as up leaves the set at once, so a missed
// release never outlives the keyboard. Auto-repeated presses and releases are not
// passed on.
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

    Handler m_handler;
    QSet<int> m_held;
};

} // namespace quillory
