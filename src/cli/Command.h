#pragma once

#include "cli/CliOptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class CBLDCParameters;

namespace Cli {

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

// The complaint about an argument where a command takes none, empty when there is none.
QString NoArguments(const CCommandLine& line);

class CMessagesToStderr;

// Loads the parameter file that a command sends to a board, as the desktop tool's Load does (a
// pipe, a device or a huge file is refused, never waited on): `content` gets the bytes read and
// checked, which the boards are sent. False, with the hint, when the file cannot be read (told
// through `messages`); the values the firmware cannot work with go to stderr as warnings.
bool LoadBoardFile(const CMessagesToStderr& messages, const QString& file, CBLDCParameters& set, QByteArray& content);

} // namespace Cli
