// SPDX-License-Identifier: MIT
#include "editor/keyboardhook.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace quillory {

KeyboardHook::KeyboardHook(Handler handler, QObject *parent) : QObject(parent), m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

KeyboardHook::~KeyboardHook()
{
    qApp->removeEventFilter(this);
}

bool KeyboardHook::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent *>(event)->applicationState() != Qt::ApplicationActive)
            m_held.clear();
        else
            forgetReleasedModifiers(QGuiApplication::queryKeyboardModifiers(), 0);
        m_lastRelease.reset();
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key event travels from the window to the focused widget and up its
        // parents, passing the application's filters each time; the window is
        // its first stop.
        if (!watched->isWindowType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->isAutoRepeat())
            return false;
        const bool press = event->type() == QEvent::KeyPress;
        if (press && isUnflaggedRepeat(key)) {
            m_lastRelease.reset();
            m_held.insert(key->key());
            // The same event again with the flag set: the focused widget acts on a
            // repeat as it always does, and nothing on the way takes it for a press.
            QKeyEvent repeat(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                             key->nativeVirtualKey(), key->nativeModifiers(), key->text(), true, key->count(),
                             key->device());
            repeat.setTimestamp(key->timestamp());
            QCoreApplication::sendEvent(watched, &repeat);
            key->setAccepted(repeat.isAccepted());
            return true;
        }
        if (press) {
            m_lastRelease.reset();
            m_downSince.insert(key->key(), key->timestamp());
        } else {
            const quint64 since = m_downSince.value(key->key(), key->timestamp());
            m_lastRelease = Release{key->key(), key->timestamp(),
                                    key->timestamp() >= since ? key->timestamp() - since : 0};
        }
        // The event knows the modifiers' state: a release the set missed (the
        // window blocked, the keyboard grabbed elsewhere) must not leave Control
        // held and turn the next letters into commands.
        forgetReleasedModifiers(key->modifiers(), key->key());
        if (press)
            m_held.insert(key->key());
        else
            m_held.remove(key->key());
        return m_handler && m_handler(key);
    }
    default:
        return false;
    }
}

bool KeyboardHook::isUnflaggedRepeat(const QKeyEvent *press) const
{
    // Held down already: the keyboard repeats it without a release in between.
    // (A key whose release was missed counts so once; its next release clears it.)
    if (m_held.contains(press->key()))
        return true;
    // Released and pressed again at the same moment: no finger does that, the
    // window system's repeat does, and only after the key has been down a while.
    // (Synthetic clicks, a press and a release at once, are never repeats.) An
    // event without a time says nothing.
    return m_lastRelease && m_lastRelease->key == press->key() && press->timestamp() != 0 &&
           m_lastRelease->timestamp == press->timestamp() && m_lastRelease->heldMs >= kShortestRepeatDelayMs;
}

void KeyboardHook::forgetReleasedModifiers(Qt::KeyboardModifiers down, int eventKey)
{
    static constexpr std::pair<int, Qt::KeyboardModifier> kModifierKeys[] = {
        {Qt::Key_Control, Qt::ControlModifier},
        {Qt::Key_Shift, Qt::ShiftModifier},
        {Qt::Key_Alt, Qt::AltModifier},
        {Qt::Key_Meta, Qt::MetaModifier},
    };
    // A modifier key's own event reports the state before it.
    for (const auto &[modifierKey, modifier] : kModifierKeys) {
        if (modifierKey != eventKey && !(down & modifier))
            m_held.remove(modifierKey);
    }
}

} // namespace quillory
