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
        // The event knows the modifiers' state: a release the set missed (the
        // window blocked, the keyboard grabbed elsewhere) must not leave Control
        // held and turn the next letters into commands.
        forgetReleasedModifiers(key->modifiers(), key->key());
        if (event->type() == QEvent::KeyPress)
            m_held.insert(key->key());
        else
            m_held.remove(key->key());
        return m_handler && m_handler(key);
    }
    default:
        return false;
    }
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
