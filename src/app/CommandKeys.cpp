#include "app/CommandKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

CCommandKeys::CCommandKeys(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
}

CCommandKeys::~CCommandKeys()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void CCommandKeys::Add(const QKeySequence& key, std::function<void()> command)
{
    if (!key.isEmpty())
        m_entries.push_back({key[0], std::move(command)});
}

const std::function<void()>* CCommandKeys::CommandFor(QObject* watched, const QKeyEvent* key) const
{
    // The widget the key goes to, in this window: not the window's system handle, which passes
    // the same key on to it, and not another window.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !m_window || widget->window() != m_window)
        return nullptr;
    const QKeyCombination pressed(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key()));
    for (const Entry& entry : m_entries)
        if (entry.key == pressed)
            return &entry.command;
    return nullptr;
}

bool CCommandKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Claims the key ahead of any shortcut of the focused control.
        if (CommandFor(watched, static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const std::function<void()>* command = CommandFor(watched, key)) {
            if (!key->isAutoRepeat() && !m_bRunning && *command) {
                m_bRunning = true;
                (*command)();
                m_bRunning = false;
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
