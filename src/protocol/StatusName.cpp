#include "protocol/StatusName.h"

#include "protocol/Protocol.h"

namespace Protocol {

QString StatusName(int status, int state)
{
    if (status == Protocol::kStatusStopped) {
        switch (state) {
        case 0: return QStringLiteral("Stopped, User Stop");
        case 1: return QStringLiteral("Stopped, Hardware Stop");
        case 3: return QStringLiteral("Stopped, TimeOut");
        default: return QStringLiteral("Stopped, state %1").arg(state);
        }
    }
    if (status == Protocol::kStatusRunning) {
        switch (state) {
        case 1: return QStringLiteral("Running, Positioning");
        case 2: return QStringLiteral("Running, Accelerating");
        case 3:
        case 4: return QStringLiteral("Running, Locked");
        default: return QStringLiteral("Running, state %1").arg(state);
        }
    }
    return QStringLiteral("status %1, state %2").arg(status).arg(state);
}

} // namespace Protocol
