#include "serial/PortErrorReport.h"

#include "platform/Message.h"
#include "serial/PortError.h"

void ReportPortError(const CPortError& error)
{
    Msg::Show(error.Text(), QStringLiteral("Error"), Msg::Ok | Msg::IconError);
}
