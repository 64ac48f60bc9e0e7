/*
 * Carries message numbers through Qt's event queue as event types above QEvent::User.
 */
#include "platform/ui/WindowMessages.h"

#include <QCoreApplication>

namespace WindowMessage {

void Post(QObject* target, int message)
{
    if (target)
        QCoreApplication::postEvent(target, new QEvent(EventType(message)));
}

int MessageOf(const QEvent* event)
{
    const int type = int(event->type());
    // A new message number must join this list to be recognised.
    for (int message : {WM_REFRESH_PAGE, WM_MAIN_TICK})
        if (type == int(EventType(message)))
            return message;
    return 0;
}

} // namespace WindowMessage
