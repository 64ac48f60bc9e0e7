#include "cli/Commands.h"
#include "cli/Output.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace Cli {

void PrintOut(const QString& text)
{
    // One call per line: the lines of boards served at once never mix.
    std::fputs((text.toLocal8Bit() + '\n').constData(), stdout);
    // A piped stdout is buffered in blocks; the flush lets a reader see each line at once.
    std::fflush(stdout);
}

void PrintError(const QString& text)
{
    // One call per line: the lines of boards served at once never mix.
    std::fputs((text.toLocal8Bit() + '\n').constData(), stderr);
    std::fflush(stderr);
}

void ReportError(const QString& text)
{
    PrintError(QStringLiteral("torquell-cli: error: ") + text);
}

void TellHint(const QString& text)
{
    PrintError(QStringLiteral("torquell-cli: hint: ") + text);
}

namespace Hint {

QString ParameterFile()
{
    return QStringLiteral("check that FILE.parameters names a parameter file that is there and readable");
}

QString PortUnusable()
{
    return QStringLiteral("check that --port names a port that is there and free (torquell-cli ports lists them; "
                          "close the desktop tool if it holds it)");
}

QString PortLost()
{
    return QStringLiteral("the motor may still turn: check the cable, then stop it with torquell-cli stop and the same --port");
}

QString NoAnswer()
{
    return QStringLiteral("check that the board is powered and cabled and that --port names its port (torquell-cli ports "
                          "lists them)");
}

QString PartialImage()
{
    return QStringLiteral("load the firmware again with torquell-cli flash and the same --port, then try again");
}

QString Unwritable(const QString& option)
{
    return QStringLiteral("give %1 a place you can write to").arg(option);
}

} // namespace Hint

int ReportUsage(const QString& command, const QString& text)
{
    return ReportUsage(command, text, QString());
}

int ReportUsage(const QString& command, const QString& text, const QString& usage)
{
    PrintError(QStringLiteral("torquell-cli %1: %2").arg(command, text));
    if (!usage.isEmpty())
        PrintError(usage);
    PrintError(QStringLiteral("Try 'torquell-cli %1 --help'.").arg(command));
    return ExitUsage;
}

CMessagesToStderr::CMessagesToStderr()
{
    m_previous = Msg::SetHandler([this](const QString& text, const QString&, unsigned type) {
        // A notice (what was set right in passing) is news, not a failure of the command.
        if ((type & 0x0f) == Msg::Ok && (type & 0xf0) == Msg::IconInformation) {
            PrintError(QStringLiteral("torquell-cli: note: ") + text);
            return int(Msg::IdOk);
        }
        if ((type & 0x0f) == Msg::Ok && (type & 0xf0) == Msg::IconWarning) {
            ++m_nWarnings;
            PrintError(QStringLiteral("torquell-cli: warning: ") + text);
            return int(Msg::IdOk);
        }
        ++m_nCount;
        ReportError(text);
        return (type & 0x0f) == Msg::Ok ? int(Msg::IdOk) : int(Msg::IdCancel);
    });
}

CMessagesToStderr::~CMessagesToStderr()
{
    // Puts back the handler found at construction, so nested objects must end in reverse order.
    Msg::SetHandler(std::move(m_previous));
}

QStringList TableLines(const QList<QStringList>& rows, const TableStyle& style)
{
    QList<QStringList> cells = rows;
    QList<qsizetype> widths;
    for (QStringList& row : cells) {
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (row[c].isEmpty())
                row[c] = style.empty;
            if (c >= widths.size())
                widths << 0;
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    QStringList lines;
    for (const QStringList& row : std::as_const(cells)) {
        QString line = style.indent;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const bool number = style.firstNumber >= 0 && c >= style.firstNumber;
            const QString cell = number ? row[c].rightJustified(widths[c])
                                        : (c + 1 < row.size() ? row[c].leftJustified(widths[c]) : row[c]);
            line += (c == 0 ? QString() : QStringLiteral("  ")) + cell;
        }
        lines << line;
    }
    return lines;
}

bool MakeFolder(const QString& folder, QString* why)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink()) {
        if (why)
            *why = QStringLiteral("%1 is there and is no folder").arg(folder);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        if (why)
            *why = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return false;
    }
    return true;
}

} // namespace Cli
