#include "cli/Commands.h"
#include "cli/Output.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace Cli {

void PrintOut(const QString& text)
{
    // One call per line: the lines of boards served at once never mix.
    std::fputs((text.toLocal8Bit() + '\n').constData(), stdout);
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
    Msg::SetHandler(std::move(m_previous));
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
