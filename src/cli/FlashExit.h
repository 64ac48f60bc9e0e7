#pragma once

#include <QString>

class CFirmwareImage;

// How a download ends, as torquell-cli flash tells it: its exit codes, the status texts and the
// hints that mend a failure.
namespace Cli {

// One exit code per way a download can end.
enum FlashExit : int {
    FlashOk = 0,
    FlashBadParameters = 1, // the parameter file cannot be read
    FlashUsage = 2,
    FlashHexError = 3,      // "Error reading HEX File..."
    FlashNoBoard = 4,       // "Couldn't find board, try reset !"
    FlashPortError = 5,     // "Error while configuring port..."
    FlashRefused = 6,       // "Data trasmission failed."
    FlashNoImage = 7,       // no firmware file and no built-in image
    FlashPortLost = 8,      // the port went away during the transfer
    FlashInterrupted = 130, // Ctrl+C or a termination signal: stopped, port closed
};

// The exit code of the worker's last status.
int FlashExitFor(int status);
// A status as the command line shows it: the synchronisation count with its limit.
QString ShownStatus(int status, int syncAttempts, const CFirmwareImage& image);
// What mends a failed flash, named by its option where one does; empty for success.
QString RemedyFor(int code);
// The hint of RemedyFor(code) on stderr, when there is one.
void TellRemedy(int code);

} // namespace Cli
