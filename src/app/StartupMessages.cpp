#include "app/StartupMessages.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

CStartupMessages::CStartupMessages()
{
    m_previous = Msg::SetHandler([this](const QString& text, const QString& caption, unsigned type) {
        if (m_bHolding && (type & 0x0f) == Msg::Ok) {
            m_held.push_back({text, caption, type});
            return int(Msg::IdOk);
        }
        return m_previous(text, caption, type);
    });
    // Without a hook nothing shows a box: nothing to hold back.
    if (!m_previous) {
        Msg::SetHandler(nullptr);
        m_bHolding = false;
    }
}

CStartupMessages::~CStartupMessages()
{
    Release();
}

void CStartupMessages::ReleaseWhenShown(QWidget* window)
{
    m_window = window;
    window->installEventFilter(this);
}

bool CStartupMessages::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // The native window exists from the show on; its first exposure means it is on screen.
        if (QWindow* handle = m_window->windowHandle())
            handle->installEventFilter(this);
    } else if (event->type() == QEvent::Expose && !m_bReleasePosted && m_window
               && watched == m_window->windowHandle()) {
        // Out of the exposure, once the window has been painted and flushed.
        m_bReleasePosted = true;
        QTimer::singleShot(0, this, &CStartupMessages::Release);
    }
    return QObject::eventFilter(watched, event);
}

void CStartupMessages::Release()
{
    if (!m_bHolding)
        return;
    m_bHolding = false;
    Msg::SetHandler(std::move(m_previous));
    if (m_window) {
        m_window->removeEventFilter(this);
        if (QWindow* handle = m_window->windowHandle())
            handle->removeEventFilter(this);
    }
    std::vector<Held> held;
    held.swap(m_held);
    for (const Held& message : held)
        Msg::Show(message.text, message.caption, message.type);
}
