#pragma once

#include "cli/Command.h"
#include "cli/CliOptions.h"
#include "cli/LinkSession.h"

#include <QStringList>

#include <optional>
#include <span>

// The commands of torquell-cli. Each lives in its own file as one function that takes the
// arguments after the command's name and returns the program's exit code, and one that lists
// its options; Commands.cpp lists the commands. What they share (reading the line, the help,
// the exit codes) is in Command.h.
namespace Cli {

struct Command {
    const char* name;
    const char* synopsis; // the arguments, for the overview
    const char* summary;  // one line, for the overview
    int (*run)(const QStringList& args);
    QList<Option> (*options)(); // what its command line knows besides -h, --help
};

// Every command, in the order the overview shows them.
std::span<const Command> AllCommands();

int RunFlash(const QStringList& args);
int RunGenerate(const QStringList& args);
int RunPorts(const QStringList& args);
int RunReplay(const QStringList& args);
int RunRun(const QStringList& args);
int RunStart(const QStringList& args);
int RunStop(const QStringList& args);

QList<Option> FlashOptions();
QList<Option> GenerateOptions();
QList<Option> PortsOptions();
QList<Option> ReplayOptions();
QList<Option> RunOptions();
QList<Option> StartOptions();
QList<Option> StopOptions();

// After a stop the board did not confirm: says so on stderr, with what it reported, and gives
// the exit code.
int NotConfirmed(const CLinkSession& link, const std::optional<CLinkSession::MotorStatus>& reported);

} // namespace Cli
