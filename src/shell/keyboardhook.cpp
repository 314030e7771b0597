// SPDX-License-Identifier: MIT
#include "shell/keyboardhook.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace quillory {

KeyboardHook::KeyboardHook(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_releaseWait(new QTimer(this))
{
    m_releaseWait->setSingleShot(true);
    m_releaseWait->setInterval(kRepeatPressWaitMs);
    connect(m_releaseWait, &QTimer::timeout, this, &KeyboardHook::settleRelease);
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
        settleRelease();
        if (static_cast<QApplicationStateChangeEvent *>(event)->applicationState() != Qt::ApplicationActive)
            m_held.clear();
        else
            forgetReleasedModifiers(QGuiApplication::queryKeyboardModifiers(), 0);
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
        if (event->type() == QEvent::KeyRelease) {
            settleRelease();
            const quint64 since = m_downSince.value(key->key(), key->timestamp());
            if (key->timestamp() != 0 && key->timestamp() >= since + kShortestRepeatDelayMs) {
                m_heldBackRelease.reset(key->clone());
                m_releaseWait->start();
                return false;
            }
            return release(key);
        }
        // Released and pressed again at the same moment: no finger does that,
        // the window system's repeat does.
        const bool pairedWithRelease = m_heldBackRelease && m_heldBackRelease->key() == key->key() &&
                                       m_heldBackRelease->timestamp() == key->timestamp();
        if (pairedWithRelease) {
            m_heldBackRelease.reset();
            m_releaseWait->stop();
        } else {
            settleRelease();
        }
        // Held down already: the keyboard repeats it without a release in
        // between. (A key whose release was missed counts so once; its next
        // release lets it go.)
        if (m_held.contains(key->key())) {
            // The same event again with the flag set: the focused widget acts on
            // a repeat as it always does, and nothing on the way takes it for a
            // press.
            QKeyEvent repeat(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                             key->nativeVirtualKey(), key->nativeModifiers(), key->text(), true, key->count(),
                             key->device());
            repeat.setTimestamp(key->timestamp());
            QCoreApplication::sendEvent(watched, &repeat);
            key->setAccepted(repeat.isAccepted());
            return true;
        }
        // The event knows the modifiers' state: a release the set missed (the
        // window blocked, the keyboard grabbed elsewhere) must not leave Control
        // held and turn the next letters into commands.
        forgetReleasedModifiers(key->modifiers(), key->key());
        m_held.insert(key->key());
        m_downSince.insert(key->key(), key->timestamp());
        return m_handler && m_handler(key);
    }
    default:
        return false;
    }
}

bool KeyboardHook::release(QKeyEvent *event)
{
    forgetReleasedModifiers(event->modifiers(), event->key());
    m_held.remove(event->key());
    return m_handler && m_handler(event);
}

void KeyboardHook::settleRelease()
{
    m_releaseWait->stop();
    if (const std::unique_ptr<QKeyEvent> event = std::move(m_heldBackRelease))
        release(event.get());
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
