#pragma once

#include "cli/CliOptions.h"
#include "cli/Output.h"

#include "params/BLDCParameters.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace Cli {

// The exit codes every command shares; a command may add its own (flash's FlashExit.h, run's
// RunReport.h).
enum ExitCode : int {
    ExitOk = 0,
    ExitFailure = 1, // the command could not do its work (file unreadable, folder not writable, ...)
    ExitUsage = 2,   // the command line was wrong
    ExitNoAnswer = 3, // a watch ended and the board never said anything, or it did not confirm a stop
    ExitPartialImage = 9, // the board holds a partial image: start and run refuse (flash keeps 3 to 8)
};

// What every command says of itself: its name in the complaints and its help text.
struct CommandText {
    const char* name; // "flash"
    // The text of -h, --help, ending in a line end; flash's holds a %1 that `helpFill` gives.
    const char* help;
    QString (*helpFill)() = nullptr;
    // A wrong command line also shows the help's first line, the usage (generate).
    bool usageInComplaint = false;

    QString Help() const;
    // A wrong command line: the complaint, then how to get help (Cli::ReportUsage); ExitUsage.
    int Usage(const QString& complaint) const;
};

// Reads a command's arguments with its options. -h, --help prints the help and gives ExitOk,
// whatever else the line holds; a line the parser refuses, or one `check` finds wrong (its
// complaint; empty when the line is good), is told and gives ExitUsage. None when the command
// goes on.
std::optional<int> ReadCommandLine(const CommandText& command, const QStringList& args, const QList<Option>& options,
                                   const std::function<QString(const CCommandLine&)>& check);

// The same for a command that reads its line into `into` with `parse` (its complaint, empty when
// the line is good).
template <typename Options>
std::optional<int> ReadCommandLine(const CommandText& command, const QStringList& args, const QList<Option>& options,
                                   QString (*parse)(const CCommandLine&, Options&), Options& into)
{
    return ReadCommandLine(command, args, options, [parse, &into](const CCommandLine& line) { return parse(line, into); });
}

// The complaint about an argument where a command takes none, empty when there is none.
QString NoArguments(const CCommandLine& line);

// The parameter file that a command sends to its boards, loaded as the desktop tool's Load does
// (a pipe, a device or a huge file is refused, never waited on). While it lives, what the core
// would show in a message box goes to stderr (CMessagesToStderr).
class CBoardFile final {
public:
    CBoardFile() = default;
    CBoardFile(const CBoardFile&) = delete;
    CBoardFile& operator=(const CBoardFile&) = delete;

    // False, with the hint, when the file cannot be read; the values the firmware cannot work
    // with go to stderr as warnings.
    bool Load(const QString& file);
    CBLDCParameters& Set() { return m_set; }
    // The bytes read and checked, which the boards are sent.
    const QByteArray& Content() const { return m_content; }

private:
    CMessagesToStderr m_messages;
    CBLDCParameters m_set;
    QByteArray m_content;
};

} // namespace Cli
