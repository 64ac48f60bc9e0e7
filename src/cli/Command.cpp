#include "cli/Command.h"

#include "cli/Output.h"

#include "params/SetChecks.h"

namespace Cli {

QString CommandText::Help() const
{
    const QString text = QString::fromLatin1(help).chopped(1);
    return helpFill ? text.arg(helpFill()) : text;
}

int CommandText::Usage(const QString& complaint) const
{
    const QString usage = usageInComplaint ? QString::fromLatin1(help).section(QLatin1Char('\n'), 0, 0) : QString();
    return ReportUsage(QLatin1String(name), complaint, usage);
}

std::optional<int> ReadCommandLine(const CommandText& command, const QStringList& args, const QList<Option>& options,
                                   const std::function<QString(const CCommandLine&)>& check)
{
    const CCommandLine line(args, options);
    if (line.Help()) {
        PrintOut(command.Help());
        return ExitOk;
    }
    if (!line.Error().isEmpty())
        return command.Usage(line.Error());
    if (const QString wrong = check(line); !wrong.isEmpty())
        return command.Usage(wrong);
    return std::nullopt;
}

QString NoArguments(const CCommandLine& line)
{
    const QStringList arguments = line.Arguments();
    return arguments.isEmpty() ? QString() : QStringLiteral("unexpected argument '%1'").arg(arguments.first());
}

bool CBoardFile::Load(const QString& file)
{
    m_set.Load(file, &m_content);
    if (m_messages.Count() > 0) {
        TellHint(Hint::ParameterFile());
        return false;
    }
    // What the desktop tool tells after a Load: the values the firmware cannot work with.
    for (const Checks::Finding& finding : Checks::ForLoad(m_set))
        PrintError(QStringLiteral("torquell-cli: warning: ") + finding.text);
    return true;
}

} // namespace Cli
