#pragma once

#include <QEvent>

class QObject;

// The private window messages between the sheet and its pages, as posted events. Both carry no
// data and are posted, never sent, so they arrive between other work of the event loop.
inline constexpr int WM_REFRESH_PAGE = 2000; // a page rewrites its controls from its parameter set
inline constexpr int WM_MAIN_TICK = 2001;    // the Main page's 100 ms display tick

namespace WindowMessage {

// The event type that stands for a window message number.
inline QEvent::Type EventType(int message)
{
    return static_cast<QEvent::Type>(QEvent::User + message);
}

// Posts a window message to a widget; nothing happens when the target is null.
void Post(QObject* target, int message);

// The window message an event stands for, or 0 when it is no private message.
int MessageOf(const QEvent* event);

} // namespace WindowMessage
