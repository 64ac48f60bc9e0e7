/*
 * Holds the constant table that ties each command's name and help words to the function that runs
 * it and the function that lists its options. Callers reach it only through a read-only view, so
 * finding a command and printing the overview can work from the same rows.
 */
#include "cli/Commands.h"

namespace Cli {

namespace {

// Every command of the program; a new one is one row here and its functions in a file of its own.
const Command kCommands[] = {
    {"generate", "{FILE.parameters | --defaults} [--out FOLDER] [--strict] [--check]",
     "write BLDC_Params.h and BLDC_Params.c from a parameter file", RunGenerate, GenerateOptions},
    {"start", "FILE.parameters [--port COMn|DEVICE ... | --ports LIST] [--watch SECONDS [--stop] [--keep-running] [--csv FILE] [--record FILE]]",
     "send a parameter file's settings to the board and start the motor", RunStart, StartOptions},
    {"stop", "[--port COMn|DEVICE ... | --ports LIST]", "stop the motor and print the status the board confirms", RunStop, StopOptions},
    {"flash", "[FILE.parameters] [--hex HEXFILE] [--port COMn|DEVICE ... | --ports LIST]",
     "load firmware into the board through its bootstrap loader", RunFlash, FlashOptions},
    {"run", "FILE.parameters [--port COMn|DEVICE ... | --ports LIST] [--lock-timeout S] [--hold S] [--curve] "
            "[--min-rpm RPM] [--max-lock-time S] [--json FILE]",
     "an acceptance run: start, wait for Locked, hold, stop, and a verdict with a JSON report", RunRun, RunOptions},
    {"ports", "", "list the serial devices present and the device each of COM1 to COM4 opens", RunPorts, PortsOptions},
    {"replay", "RUNFILE [--traces FOLDER]", "play a recorded run file and print every frame both ways", RunReplay,
     ReplayOptions},
};

} // namespace

// The view points at an array that lives as long as the program, so it may be kept. Its length
// comes from the array itself, and a new row needs no count changed.
std::span<const Command> AllCommands()
{
    return kCommands;
}

} // namespace Cli
