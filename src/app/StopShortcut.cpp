/*
 * Filters the events of the whole application for the stop key. A ShortcutOverride is accepted
 * first, so that the key arrives as a KeyPress, and the press then runs the stop callback.
 */
#include "app/StopShortcut.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {
bool isStopKey(const QKeyEvent* key)
{
    // Shift is allowed: on some layouts the full stop needs it.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // Equality means that a further modifier, such as Alt, makes it a different key.
    return key->key() == Qt::Key_Period && modifiers == Qt::ControlModifier;
}
} // namespace

QKeySequence CStopShortcut::Key()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Period);
}

CStopShortcut::CStopShortcut(std::function<void()> stop, QObject* parent)
    : QObject(parent)
    , m_stop(std::move(stop))
{
    QCoreApplication::instance()->installEventFilter(this);
}

CStopShortcut::~CStopShortcut()
{
    // The application object may already be gone when this is destroyed.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool CStopShortcut::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Claims the key ahead of any shortcut of the focused window.
        if (isStopKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (isStopKey(key)) {
            if (!key->isAutoRepeat() && !m_bRunning && m_stop) {
                m_bRunning = true;
                m_stop();
                m_bRunning = false;
            }
            // Repeats, and presses while a stop is still running, are swallowed too, so no control
            // receives them.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
