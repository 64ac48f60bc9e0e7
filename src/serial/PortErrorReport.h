#pragma once

class CPortError;

// Shows a port error to the user through the message hook; the sheet's commands, the pages and
// the command-line tool all report the same way.
void ReportPortError(const CPortError& error);
