/*
 * Reads one command's arguments through QCommandLineParser and turns whatever is wrong into a
 * single sentence for the user. The constructor parses once and keeps the complaint; the other
 * methods only read that result, so the parser's error should be looked at before any values are
 * taken. Complaints travel as plain strings, where an empty string means all is well. A table of
 * options, each with the words for its missing value, serves both the parser and the complaints.
 */
#include "cli/CliOptions.h"

#include <algorithm>

namespace {

const QString kHelpName = QStringLiteral("help");
const QString kPortName = QStringLiteral("port");
const QString kPortsName = QStringLiteral("ports");

// One letter takes one dash and a longer name takes two: "p" becomes "-p", "port" becomes
// "--port".
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

namespace Cli {

Option PortOption()
{
    return {QCommandLineOption(QStringList{QStringLiteral("p"), kPortName}, QString(), QStringLiteral("COMn|DEVICE")), QStringLiteral("a port")};
}

Option PortsOption()
{
    return {QCommandLineOption(kPortsName, QString(), QStringLiteral("LIST")), QStringLiteral("ports separated by commas")};
}

Option RecordOption()
{
    return {QCommandLineOption(QStringLiteral("record"), QString(), QStringLiteral("FILE")), QStringLiteral("a file")};
}

CCommandLine::CCommandLine(const QStringList& args, const QList<Option>& options)
    : m_options(options)
{
    // Help joins the same list as the command's own options, so Find and FindError know it too.
    // Its empty value name marks it as an option without a value.
    m_options.append(Option{QCommandLineOption(QStringList{QStringLiteral("h"), kHelpName}), QString()});
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    for (const Option& option : std::as_const(m_options))
        m_parser.addOption(option.option);
    // The parser takes the first argument for the program's name.
    if (!m_parser.parse(QStringList{QStringLiteral("torquell-cli")} + args))
        m_error = FindError(args);
}

bool CCommandLine::Help() const
{
    return m_parser.isSet(kHelpName);
}

// The spelling follows the user's last use: after "-p" the complaint starts with "-p needs", after
// "--port" with "--port needs".
QString CCommandLine::Needs(const QString& name) const
{
    const Option* option = Find(name);
    return QStringLiteral("%1 needs %2").arg(Spelled(name), option ? option->needs : QString());
}

// An option given with an empty text still overwrites value, so the caller must look at the
// returned complaint before using it.
QString CCommandLine::TakeText(const QString& name, QString& value) const
{
    if (!IsSet(name))
        return QString();
    value = Value(name);
    return value.isEmpty() ? Needs(name) : QString();
}

// The file string also serves as the mark that a name was already seen, so the caller must pass it
// in empty. On a second name it keeps the first.
QString CCommandLine::TakeParameterFile(QString& file) const
{
    for (const QString& arg : Arguments()) {
        if (arg.isEmpty()) // an empty name would make the tool's Load fall back on the last file it used
            return QStringLiteral("the parameter file name is empty");
        if (!file.isEmpty())
            return QStringLiteral("one parameter file only ('%1' and '%2' given)").arg(file, arg);
        file = arg;
    }
    return QString();
}

// The pointer leads into m_options, which is not changed after the constructor, so it stays good
// as long as this object does.
const Option* CCommandLine::Find(const QString& name) const
{
    for (const Option& option : m_options) {
        if (option.option.names().contains(name))
            return &option;
    }
    return nullptr;
}

// How the user wrote the option the last time it came: "-o" or "--out".
QString CCommandLine::Spelled(const QString& name) const
{
    const Option* option = Find(name);
    if (!option)
        return dashed(name);
    // Searching from the back finds the latest use: "-p COM1 --port COM2" gives the names p and
    // port, and the result is "--port".
    const QStringList found = m_parser.optionNames();
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        if (option->option.names().contains(*it))
            return dashed(*it);
    }
    // An option that was never given is shown by its last name, the long one where a letter and a
    // word are declared.
    return dashed(option->option.names().last());
}

// The parser tells only the names involved; the complaint quotes the argument as written.
QString CCommandLine::FindError(const QStringList& args) const
{
    // Gives the first argument that looks like an option and satisfies the test. The search ends
    // at "--", because what follows is not an option, and a lone "-" is passed over for the same
    // reason.
    const auto written = [&args](const auto& matches) {
        for (const QString& arg : args) {
            if (arg == QLatin1String("--"))
                break;
            if (arg.size() > 1 && arg.startsWith(QLatin1Char('-')) && matches(arg))
                return arg;
        }
        return QString();
    };
    const auto nameIn = [](const QString& arg) {
        return arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
    };

    const QStringList unknown = m_parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString& name = unknown.first();
        const QString arg = written([&](const QString& candidate) {
            // Short options may be run together, so a letter is looked for anywhere in the
            // argument: for an unknown x in "-hx" the whole "-hx" is quoted. A long name must
            // match exactly.
            return candidate.startsWith(QLatin1String("--")) ? nameIn(candidate) == name : candidate.mid(1).contains(name);
        });
        return QStringLiteral("unknown option '%1'").arg(arg.isEmpty() ? dashed(name) : arg);
    }

    // A value option that came last without its value was found once more than it has values.
    const QStringList found = m_parser.optionNames();
    for (const Option& option : m_options) {
        if (option.option.valueName().isEmpty())
            continue;
        const auto times = std::count_if(found.cbegin(), found.cend(),
                                         [&](const QString& name) { return option.option.names().contains(name); });
        // "--port COM1 --port" finds the name twice but holds one value, and 2 > 1 reveals the
        // gap. This counts on options without default values, since values() returns the defaults
        // when none was given.
        if (times > m_parser.values(option.option).size())
            return Needs(option.option.names().last());
    }

    // An option without a value given one ("--strict=1").
    const QString arg = written([&](const QString& candidate) {
        const Option* option = Find(nameIn(candidate));
        return candidate.contains(QLatin1Char('=')) && option && option->option.valueName().isEmpty();
    });
    if (!arg.isEmpty())
        return QStringLiteral("unknown option '%1'").arg(arg);
    return m_parser.errorText();
}

// The list should come in empty, as new ports are also compared with those already in it. After a
// complaint it may hold the ports accepted so far.
QString TakePorts(const CCommandLine& line, QList<PortChoice>& ports)
{
    // The parser keeps each option's values apart; the order of the options joins them again.
    const QStringList single = line.Values(kPortName);
    const QStringList lists = line.Values(kPortsName);
    qsizetype nextSingle = 0;
    qsizetype nextList = 0;
    QStringList given;
    // Each name found takes the next value from its own list. "--ports COM1,COM2 -p COM3" gives
    // the names ports and p, and so COM1, COM2, COM3.
    for (const QString& option : line.OptionNames()) {
        if (option == kPortsName && nextList < lists.size()) {
            // Empty pieces are dropped, so "COM1,,COM2" names two ports, while "," names none and
            // counts as a missing value.
            const QStringList names = lists[nextList++].split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (names.isEmpty())
                return line.Needs(kPortsName);
            for (const QString& name : names)
                given << name.trimmed();
        } else if (option != kPortsName && PortOption().option.names().contains(option) && nextSingle < single.size()) {
            if (single[nextSingle].isEmpty())
                return line.Needs(kPortName);
            given << single[nextSingle++];
        }
    }
    for (const QString& name : std::as_const(given)) {
        PortChoice port;
        port.given = name;
        port.kind = Paths::ParsePortName(name, port.number);
        if (port.kind == Paths::PortName::OutOfRange)
            return Paths::ComPortRangeError(name);
        for (const PortChoice& earlier : std::as_const(ports)) {
            // COM ports are equal when their numbers are, whatever their spelling; a device is
            // compared by its text as given.
            const bool same = port.kind == Paths::PortName::Com ? earlier.kind == port.kind && earlier.number == port.number
                                                                : earlier.given == port.given;
            if (same)
                return QStringLiteral("port %1 given twice").arg(name);
        }
        ports << port;
    }
    return QString();
}

} // namespace Cli
