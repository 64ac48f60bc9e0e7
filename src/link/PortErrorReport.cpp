/*
 * Hands the error's own text to the message hook, with OK as the only choice.
 */
#include "link/PortErrorReport.h"

#include "platform/Message.h"
#include "platform/PortError.h"

void ReportPortError(const CPortError& error)
{
    Msg::Show(error.Text(), QStringLiteral("Error"), Msg::Ok | Msg::IconError);
}
