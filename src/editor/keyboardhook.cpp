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
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            m_held.clear();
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

} // namespace quillory
