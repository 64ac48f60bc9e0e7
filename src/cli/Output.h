#pragma once

#include "platform/Message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace Cli {

// Lines on stdout and stderr, in the system's encoding.
void PrintOut(const QString& text);
void PrintError(const QString& text);
// "torquell-cli: error: <text>" on stderr.
void ReportError(const QString& text);
// "torquell-cli: hint: <text>" on stderr: after an error, what mends it.
void TellHint(const QString& text);
// The hints several commands give, each naming the option or step that mends the failure.
namespace Hint {
QString ParameterFile();      // the parameter file cannot be read
QString PortUnusable();       // the port cannot be opened or set up
QString PortLost();           // the port went away with the motor perhaps turning
QString NoAnswer();           // the board said nothing, or did not confirm a stop
QString PartialImage();       // the board holds a partial image
QString Unwritable(const QString& option); // what `option` ("--csv FILE") names cannot be written
} // namespace Hint
// A wrong command line: the complaint, then how to get help.
int ReportUsage(const QString& command, const QString& text);
// The same with the command's usage line between the two.
int ReportUsage(const QString& command, const QString& text, const QString& usage);

// Rows as lines of columns, each padded to its widest cell, two spaces apart; the last column
// is not padded unless it holds numbers.
struct TableStyle {
    QString indent;       // before every line
    QString empty;        // what an empty cell shows
    int firstNumber = -1; // the columns from this one on hold numbers, set to the right; -1 for none
};
QStringList TableLines(const QList<QStringList>& rows, const TableStyle& style);

// The folder an output option names, made (with its parents) when it is not there yet, as
// "mkdir -p" would; false with the reason when it cannot be, or something else has its name.
bool MakeFolder(const QString& folder, QString* why);

// While it lives, whatever the core would show in a message box goes to stderr as an error
// (a command-line run has nobody to click OK); Count() tells how many there were. A warning
// (an OK box with the warning icon) goes there as a warning and counts in Warnings() only; a
// notice (an OK box with the information icon) goes there as a note and counts in neither.
class CMessagesToStderr final {
public:
    CMessagesToStderr();
    ~CMessagesToStderr();
    CMessagesToStderr(const CMessagesToStderr&) = delete;
    CMessagesToStderr& operator=(const CMessagesToStderr&) = delete;

    int Count() const { return m_nCount; }
    int Warnings() const { return m_nWarnings; }

private:
    // Boards served at once may report from their own threads.
    std::atomic<int> m_nCount = 0;
    std::atomic<int> m_nWarnings = 0;
    Msg::Handler m_previous;
};

} // namespace Cli
