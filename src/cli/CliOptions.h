#pragma once

#include "platform/Paths.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

namespace Cli {

// An option of a command. A value option also says what its value must be, for the complaint
// when it is missing: "--out needs a folder".
struct Option {
    QCommandLineOption option;
    QString needs; // "a folder"; empty for an option without a value
};

// -p, --port COMn|DEVICE: start, stop and flash take their port alike; given more than once,
// each names one more board.
Option PortOption();
// --ports COMn,DEVICE,...: several boards at once, with or beside --port.
Option PortsOption();
// --record FILE: a run file of every byte both ways (start --watch).
Option RecordOption();

// One command's arguments as QCommandLineParser reads them: "--opt value" and "--opt=value"
// alike, short options ("-o FOLDER", "-oFOLDER"), options before and after the other arguments,
// "--" before arguments that begin with a dash. Every command also knows -h, --help. The
// complaints keep the commands' own words; each command prints its own help text.
class CCommandLine final {
public:
    CCommandLine(const QStringList& args, const QList<Option>& options);
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    bool Help() const;
    // Empty when every option was known and had what it takes, else what is wrong.
    const QString& Error() const { return m_error; }
    bool IsSet(const QString& name) const { return m_parser.isSet(name); }
    // The option's value, the last one given when it came more than once.
    QString Value(const QString& name) const { return m_parser.value(name); }
    // Every value the option was given, in order.
    QStringList Values(const QString& name) const { return m_parser.values(name); }
    // The options found, as written ("p" or "port"), in the order they came, each time it came.
    QStringList OptionNames() const { return m_parser.optionNames(); }
    QStringList Arguments() const { return m_parser.positionalArguments(); }
    // "<option as the user wrote it> needs <what its value must be>": "-o needs a folder".
    QString Needs(const QString& name) const;
    // The value of an option given with a text: `value` untouched when the option is absent;
    // Needs(name) for an empty one.
    QString TakeText(const QString& name, QString& value) const;
    // The one parameter file among the arguments, empty when none was given; what is wrong with
    // an empty name or a second file.
    QString TakeParameterFile(QString& file) const;

private:
    const Option* Find(const QString& name) const;
    QString Spelled(const QString& name) const;
    QString FindError(const QStringList& args) const;

    QList<Option> m_options;
    QCommandLineParser m_parser;
    QString m_error;
};

// The port given with --port, resolved as every command resolves it (Paths::ParsePortName).
struct PortChoice {
    QString given; // as given; empty without --port
    Paths::PortName kind = Paths::PortName::Device;
    int number = 0; // the n of COMn
};
// Every port of --port (each time it came) and --ports (split at commas), in the order given,
// resolved alike. Empty when they are absent or all usable, else the complaint: a port named
// twice is refused too, as two workers cannot hold one port.
QString TakePorts(const CCommandLine& line, QList<PortChoice>& ports);

} // namespace Cli
