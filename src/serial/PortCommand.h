#pragma once

#include "serial/PortError.h"
#include "serial/PortErrorReport.h"

// Runs a command the user gave that talks to the board. A port error ends it there; the user
// sees the port's error text, and the error goes no further (never into the event loop).
template <class F>
void RunPortCommand(F command)
{
    try {
        command();
    } catch (const CPortError& error) {
        ReportPortError(error);
    }
}
