#pragma once

#include <QStringList>

// The commands of torquell-cli. Each lives in its own file as one function that takes the
// arguments after the command's name and returns the program's exit code; main.cpp lists them.
namespace Cli {

enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1, // the command could not do its work (file unreadable, folder not writable, ...)
    ExitUsage = 2,   // the command line was wrong
    ExitNoAnswer = 3, // a watch ended and the board never said anything
};

struct Command {
    const char* name;
    const char* synopsis; // the arguments, for the overview
    const char* summary;  // one line, for the overview
    int (*run)(const QStringList& args);
};

int RunFlash(const QStringList& args);
int RunGenerate(const QStringList& args);
int RunPorts(const QStringList& args);
int RunStart(const QStringList& args);
int RunStop(const QStringList& args);

} // namespace Cli
