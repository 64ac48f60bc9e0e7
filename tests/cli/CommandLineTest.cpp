#include "cli/Commands.h"
#include "platform/Paths.h"

#include "support/CliRun.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The long names of a command's options, sorted ("keep-running", "port", ...).
QStringList longNames(const Cli::Command& command)
{
    // An option's short and long names stand in one list. The length test drops one-letter names,
    // so an option named "o" and "out" adds "out" alone. The result is sorted because it is
    // compared item by item with the sorted list from manOptions.
    QStringList names;
    for (const Cli::Option& option : command.options())
        for (const QString& name : option.option.names())
            if (name.size() > 1)
                names << name;
    names.sort();
    return names;
}

// The lines of the man page from the one `start` begins up to the next .TP, .SH or .br.
QString manPiece(const QString& start)
{
    // The page is read from the source tree, through a path fixed when the test is compiled, so it
    // need not be installed.
    QFile file(QStringLiteral(TORQUELL_SOURCE_DIR "/packaging/man/torquell-cli.1.in"));
    // A page that cannot be opened gives the same empty piece as a start that is not found; the
    // caller asserts that its pieces are not empty.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The match is case sensitive: a .B or .BR line inside the piece belongs to it, while .br ends
    // it.
    static const QRegularExpression end(QStringLiteral("^\\.(TP|SH|br)\\b"));
    QString piece;
    bool in = false;
    for (const QString& line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
        // An end macro counts only once the piece has begun, so the .TP and .SH lines further up
        // are passed over. The start must fill the whole line or be followed by a space: ".B stop"
        // finds ".B stop" and ".B stop [", but not ".B stopped".
        if (in && end.match(line).hasMatch())
            break;
        in = in || line == start || line.startsWith(start + QLatin1Char(' '));
        if (in)
            piece += line + QLatin1Char('\n');
    }
    return piece;
}

// The long options a piece of the man page names, sorted ("\-\-keep\-running" is keep-running).
QStringList manOptions(const QString& piece)
{
    QStringList names;
    // The page writes each dash as a backslash and a dash, so the pattern looks for two such
    // pairs, then a letter, then letters or further pairs. Digits and capitals end a name. The
    // capture still holds the backslashes, which are removed below.
    static const QRegularExpression option(QStringLiteral(R"(\\-\\-([a-z](?:[a-z]|\\-)*))"));
    for (const QRegularExpressionMatch& match : option.globalMatch(piece))
        names << match.captured(1).remove(QLatin1Char('\\'));
    names.sort();
    // The text of a section may name an option more than once, while longNames lists it once per
    // command.
    names.removeDuplicates();
    return names;
}

} // namespace

TEST(CliCommandLine, EveryValueOptionTakesItsValueAfterASpaceOrAnEqualsSign)
{
    TestEnv::PointComPortsNowhere();
    const QString work = TestEnv::WorkDir();
    QFile file(work + QStringLiteral("/a-file")); // no folder to write into
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString outOfRange = Paths::ComPortRangeError(QStringLiteral("COM40000"));
    // Each value gets through to the command, which answers it in its own way.
    const struct {
        QStringList before;
        QString option;
        QString value;
        int code;
        QString inError;
    } rows[] = {
        {{QStringLiteral("generate"), QStringLiteral("--defaults")}, QStringLiteral("--out"), work + QStringLiteral("/a-file"), 1,
         QStringLiteral("Cannot open %1/a-file/BLDC_Params.h file for writing !").arg(work)},
        {{QStringLiteral("start"), QStringLiteral("a.parameters")}, QStringLiteral("--port"), QStringLiteral("COM40000"), 2, outOfRange},
        {{QStringLiteral("start"), QStringLiteral("a.parameters")}, QStringLiteral("--watch"), QStringLiteral("soon"), 2,
         QStringLiteral("--watch needs a number of seconds")},
        {{QStringLiteral("start"), QStringLiteral("a.parameters")}, QStringLiteral("--csv"), QStringLiteral("run.csv"), 2,
         QStringLiteral("--csv needs --watch SECONDS")},
        {{QStringLiteral("start"), QStringLiteral("a.parameters")}, QStringLiteral("--record"), QStringLiteral("run.tqrun"), 2,
         QStringLiteral("--record needs --watch SECONDS")},
        {{QStringLiteral("replay"), QStringLiteral("a.tqrun")}, QStringLiteral("--traces"), QStringLiteral(TORQUELL_SOURCE_DIR "/README.md"), 1,
         QStringLiteral("cannot write the traces into %1: %1 is there and is no folder").arg(QStringLiteral(TORQUELL_SOURCE_DIR "/README.md"))},
        {{QStringLiteral("stop")}, QStringLiteral("--port"), QStringLiteral("COM40000"), 2, outOfRange},
        // once taken for /dev/ttyS39999
        {{QStringLiteral("flash")}, QStringLiteral("--port"), QStringLiteral("COM40000"), 2, outOfRange},
        {{QStringLiteral("flash")}, QStringLiteral("--hex"), work + QStringLiteral("/absent.hex"), 3,
         QStringLiteral("Error reading HEX File... (%1/absent.hex").arg(work)},
        // Several ports: each one resolved as --port resolves it.
        {{QStringLiteral("start"), QStringLiteral("a.parameters")}, QStringLiteral("--ports"), QStringLiteral("COM1,COM40000"), 2, outOfRange},
        {{QStringLiteral("stop")}, QStringLiteral("--ports"), QStringLiteral("COM2,COM40000"), 2, outOfRange},
        {{QStringLiteral("flash")}, QStringLiteral("--ports"), QStringLiteral("COM40000,COM1"), 2, outOfRange},
        {{QStringLiteral("run"), QStringLiteral("a.parameters")}, QStringLiteral("--port"), QStringLiteral("COM40000"), 2, outOfRange},
        {{QStringLiteral("run"), QStringLiteral("a.parameters")}, QStringLiteral("--ports"), QStringLiteral("COM40000"), 2, outOfRange},
        {{QStringLiteral("run"), QStringLiteral("a.parameters")}, QStringLiteral("--lock-timeout"), QStringLiteral("soon"), 2,
         QStringLiteral("--lock-timeout needs a number of seconds")},
        {{QStringLiteral("run"), QStringLiteral("a.parameters")}, QStringLiteral("--hold"), QStringLiteral("later"), 2,
         QStringLiteral("--hold needs a number of seconds")},
        {{QStringLiteral("run"), QStringLiteral("a.parameters")}, QStringLiteral("--min-rpm"), QStringLiteral("fast"), 2,
         QStringLiteral("--min-rpm needs a speed in rpm")},
        {{QStringLiteral("run"), QStringLiteral("a.parameters")}, QStringLiteral("--max-lock-time"), QStringLiteral("soon"), 2,
         QStringLiteral("--max-lock-time needs a number of seconds")},
        {{QStringLiteral("run"), QStringLiteral("a.parameters")}, QStringLiteral("--json"), QString(), 2,
         QStringLiteral("--json needs a file")},
    };
    QStringList covered;
    for (const auto& row : rows) {
        covered << row.before.first() + QLatin1Char(' ') + row.option;
        for (const QStringList& given : {QStringList{row.option + QLatin1Char('=') + row.value}, QStringList{row.option, row.value}}) {
            const QStringList args = row.before + given;
            SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.code, row.code) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(row.inError)) << run.err.toStdString();
        }
    }
    // Every value option of every command has its row.
    QStringList valueOptions;
    for (const Cli::Command& command : Cli::AllCommands())
        for (const Cli::Option& option : command.options())
            if (!option.option.valueName().isEmpty())
                valueOptions << QLatin1String(command.name) + QStringLiteral(" --") + option.option.names().last();
    valueOptions.sort();
    covered.sort();
    EXPECT_EQ(covered, valueOptions);

    // The port is refused in the same words by every command that takes one.
    const CliRun flash = RunCli({QStringLiteral("flash"), QStringLiteral("--port"), QStringLiteral("COM40000")});
    const CliRun stop = RunCli({QStringLiteral("stop"), QStringLiteral("--port"), QStringLiteral("COM40000")});
    EXPECT_EQ(flash.err, QString(stop.err).replace(QStringLiteral("stop"), QStringLiteral("flash")));
}

TEST(CliCommandLine, EveryCommandHasHelpAndEndsItsOptionsAtTwoDashes)
{
    TestEnv::PointComPortsNowhere();
    // The names checked in the help text come from the command's own options, so an option without
    // a help entry is reported by name.
    for (const Cli::Command& command : Cli::AllCommands()) {
        for (const QString& help : {QStringLiteral("-h"), QStringLiteral("--help")}) {
            SCOPED_TRACE(std::string(command.name) + ' ' + help.toStdString());
            const CliRun run = RunCli({QLatin1String(command.name), help});
            EXPECT_EQ(run.code, 0) << run.err.toStdString();
            EXPECT_TRUE(run.out.startsWith(QStringLiteral("Usage: torquell-cli %1").arg(QLatin1String(command.name))))
                << run.out.toStdString();
            for (const QString& name : longNames(command))
                EXPECT_TRUE(run.out.contains(QStringLiteral("--") + name)) << name.toStdString();
        }
    }

    // After "--" an argument that begins with a dash is no option: here a file that is not there.
    const QString noTty = TestEnv::WorkDir() + QStringLiteral("/no-tty");
    // The exit codes tell the cases apart. A file name after "--" leads to 1, because the command
    // goes on to open it; "--port" after "--" leads to 2, because stop takes no plain argument. A
    // closing "--" with nothing behind it adds no argument: stop still tries its port, and ports
    // succeeds.
    const struct {
        QStringList args;
        int code;
        QString inError;
    } rows[] = {
        {{QStringLiteral("generate"), QStringLiteral("--"), QStringLiteral("-absent.parameters")}, 1, QStringLiteral("-absent.parameters")},
        {{QStringLiteral("start"), QStringLiteral("--"), QStringLiteral("-absent.parameters")}, 1, QStringLiteral("-absent.parameters")},
        {{QStringLiteral("flash"), QStringLiteral("--"), QStringLiteral("-absent.parameters")}, 1, QStringLiteral("-absent.parameters")},
        {{QStringLiteral("run"), QStringLiteral("--"), QStringLiteral("-absent.parameters")}, 1, QStringLiteral("-absent.parameters")},
        {{QStringLiteral("stop"), QStringLiteral("--port"), noTty, QStringLiteral("--")}, 1, QStringLiteral("Cannot open ") + noTty},
        {{QStringLiteral("stop"), QStringLiteral("--"), QStringLiteral("--port")}, 2, QStringLiteral("unexpected argument '--port'")},
        {{QStringLiteral("ports"), QStringLiteral("--")}, 0, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = RunCli(row.args);
        EXPECT_EQ(run.code, row.code) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(row.inError)) << run.err.toStdString();
    }
}

TEST(CliCommandLine, TheManPageNamesEveryOptionOfEveryCommand)
{
    for (const Cli::Command& command : Cli::AllCommands()) {
        SCOPED_TRACE(command.name);
        const QString name = QLatin1String(command.name);
        // The page names a command in two places: behind the program's name in the synopsis and
        // alone in its own section. The two start strings cannot find each other's line, since the
        // text after ".B " differs from its first word on.
        const QString synopsis = manPiece(QStringLiteral(".B torquell-cli ") + name);
        const QString section = manPiece(QStringLiteral(".B ") + name);
        // Asserted before the options are compared, so that a missing page or entry is reported as
        // such and not as a list of missing options. It ends the test, and the commands after this
        // one are not looked at.
        ASSERT_FALSE(synopsis.isEmpty());
        ASSERT_FALSE(section.isEmpty());
        EXPECT_EQ(manOptions(synopsis), longNames(command)) << synopsis.toStdString();
        EXPECT_EQ(manOptions(section), longNames(command)) << section.toStdString();
    }
}
