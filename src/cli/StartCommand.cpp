#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/Interrupts.h"
#include "cli/LinkSession.h"
#include "cli/MultiPort.h"
#include "cli/Output.h"
#include "cli/WatchPrinter.h"

#include "link/MotorCommands.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "protocol/Protocol.h"
#include "record/RunFile.h"

#include <QRegularExpression>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

const char* const kHelp =
    "Usage: torquell-cli start FILE.parameters [--port COMn|DEVICE] [--watch SECONDS]\n"
    "                          [--stop] [--keep-running] [--csv FILE] [--record FILE]\n"
    "\n"
    "Starts the motor on the board as the desktop tool's Start button does: loads the\n"
    "parameter file as Load does, opens the port at 9600 baud (8 data bits, no parity, one\n"
    "stop bit), sends the start-up message, then every setting and table (all are pending\n"
    "after a load), the timer values and the start command. A setting out of its range is\n"
    "a warning on stderr, as the tool's box after a Load.\n"
    "\n"
    "Arguments:\n"
    "  FILE.parameters        the parameter file\n"
    "  -p, --port COMn|DEVICE the port: COMn as the tool names it (profile key Ports/COMn,\n"
    "                         else /dev/ttyS<n-1>; see 'torquell-cli ports'), or a device\n"
    "                         path; without it the file's port; more than once, or\n"
    "      --ports LIST       COM1,COM2,DEVICE: every board at once, each on a worker of its\n"
    "                         own, then a table of each port's device, result, bytes sent and\n"
    "                         time; the exit code is the highest of the boards' codes (not\n"
    "                         with --watch: 'torquell-cli run' watches several)\n"
    "  -w, --watch SECONDS    afterwards, print what the board says for this long, one line\n"
    "                         per message with the seconds since the start (\"0.412 s  Running:\n"
    "                         Accelerating\", \"1.020 s  Speed 1780 rpm, duty 29.7 %\"), answering\n"
    "                         the board as the tool does; the traces rs232.txt, debug.txt,\n"
    "                         test.txt (and DebugBuffer.txt) are written into the current\n"
    "                         folder. Interrupted (Ctrl+C, SIGTERM, SIGHUP), the watch sends\n"
    "                         Stop before it ends. Default 0: start and leave the motor running\n"
    "      --stop             with --watch: send Stop when the SECONDS end and wait up to 1 s for\n"
    "                         the board to report the motor stopped; without it the motor keeps\n"
    "                         running after the watch\n"
    "      --keep-running     an interrupted watch leaves the motor running\n"
    "      --csv FILE         with --watch: also write every status, speed and duty report to\n"
    "                         FILE as time_s,status,speed_rpm,duty_percent\n"
    "      --record FILE      with --watch: also record every byte both ways, with its time,\n"
    "                         in the run file FILE, which 'torquell-cli replay' and\n"
    "                         'torquell --replay' play again\n"
    "  -h, --help             show this help\n"
    "\n"
    "Exit codes; every failure but a wrong command line also prints its text on stderr, then a\n"
    "hint that names what mends it:\n"
    "  0    every byte has left (and, watching, the board answered)\n"
    "  1    the file cannot be read, the port cannot be opened or is lost, the CSV file\n"
    "       cannot be written (the reason goes to stderr)\n"
    "  2    a wrong command line\n"
    "  3    the watch ended and the board never answered: \"no answer from the board on\n"
    "       COMn (DEVICE)\" on stderr; or, with --stop, the board did not confirm the stop\n"
    "  9    refused: a download to this port was broken off and the board holds a partial\n"
    "       image (nothing is sent); load it again with 'torquell-cli flash' first\n"
    "  128+N  the watch was ended by signal N (130 for Ctrl+C), after sending Stop unless\n"
    "       --keep-running\n"
    "\n"
    "Example, on a test bench:\n"
    "  torquell-cli start motor.parameters --port COM2 --watch 10 --csv run.csv\n";

const Cli::CommandText kText{"start", kHelp};

// What the command line asked for, once parse has accepted it. One chosen port ends up in port,
// several stay in ports, and with none both are empty and the link keeps the port of the loaded
// file.
struct Options {
    QString file;
    QString port;
    QList<Cli::PortChoice> ports; // more than one: every board at once
    QString csv;
    QString record;
    // Zero means no watch; the rest of the code tests for one with watch > 0.
    double watch = 0.0;
    bool stop = false;
    bool keepRunning = false;
};

QString parse(const Cli::CCommandLine& line, Options& options)
{
    if (const QString wrong = Cli::TakePorts(line, options.ports); !wrong.isEmpty())
        return wrong;
    if (options.ports.size() == 1)
        options.port = options.ports.takeFirst().given;
    if (line.IsSet(QStringLiteral("watch"))) {
        bool ok = false;
        options.watch = line.Value(QStringLiteral("watch")).toDouble(&ok);
        if (!ok || !(options.watch >= 0.0) || options.watch > 86400.0 * 365)
            return line.Needs(QStringLiteral("watch"));
    }
    options.keepRunning = line.IsSet(QStringLiteral("keep-running"));
    options.stop = line.IsSet(QStringLiteral("stop"));
    if (const QString wrong = line.TakeText(QStringLiteral("csv"), options.csv); !wrong.isEmpty())
        return wrong;
    if (const QString wrong = line.TakeText(QStringLiteral("record"), options.record); !wrong.isEmpty())
        return wrong;
    if (const QString wrong = line.TakeParameterFile(options.file); !wrong.isEmpty())
        return wrong;
    if (options.file.isEmpty())
        return QStringLiteral("no parameter file given");
    if (!options.csv.isEmpty() && !(options.watch > 0))
        return QStringLiteral("--csv needs --watch SECONDS");
    if (!options.record.isEmpty() && !(options.watch > 0))
        return QStringLiteral("--record needs --watch SECONDS");
    if (options.stop && !(options.watch > 0))
        return QStringLiteral("--stop needs --watch SECONDS");
    // A watch prints one board's conversation; 'run' watches many.
    if (!options.ports.isEmpty() && (options.watch > 0 || options.keepRunning))
        return QStringLiteral("--watch and --keep-running take one port; 'torquell-cli run' watches several");
    return QString();
}

// A word of the command line as a shell takes it back.
QString Quoted(const QString& word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./:,=+-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    return QLatin1Char('\'') + quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// What a start without a watch leaves behind.
QString RunningNote(const QString& where, const QString& portOption)
{
    return QStringLiteral("The motor runs on %1 and keeps running. To stop it: torquell-cli stop %2").arg(where, portOption);
}

// One board of a start on several ports, on a thread of its own: the same sequence as on one.
Cli::PortOutcome startOn(const QByteArray& content, const Cli::PortChoice& port, const Cli::CInterrupts& interrupts,
                         Cli::CPortLines& lines, int index)
{
    using namespace Cli;
    CPortJob job(port, content, lines, index, QStringLiteral("starting"));
    CLinkSession& link = job.Link();
    PortOutcome& outcome = job.Outcome();
    if (const QString refusal = link.StartRefusal(); !refusal.isEmpty()) {
        outcome.result = QStringLiteral("refused: partial image on the board");
        outcome.code = ExitPartialImage;
        const PortOutcome ended = job.End();
        ReportError(refusal);
        return ended;
    }
    const bool sent = link.Send([](CMotorCommands& commands) {
        commands.OpenCommPort();
        commands.SendStartupCommand();
        commands.StartMotor();
    }) && link.Watch(0, &interrupts);
    if (link.Interrupted()) {
        // Whatever left of the start may have started the motor: it stops.
        const bool stopped = link.Send([](CMotorCommands& commands) { commands.StopMotor(); }) && link.Watch(0);
        outcome.result = stopped ? QStringLiteral("interrupted: Stop sent") : QStringLiteral("interrupted: port lost");
        outcome.code = CInterrupts::ExitCode(interrupts.Received());
    } else {
        outcome.result = sent ? QStringLiteral("started") : QStringLiteral("port error");
        outcome.code = sent ? ExitOk : ExitFailure;
    }
    return job.End();
}

// `content` is the file as Load read and checked it: every board gets those bytes, whatever
// the file holds by now.
int StartEveryPort(const QByteArray& content, const QList<Cli::PortChoice>& ports)
{
    using namespace Cli;
    const CInterrupts interrupts;
    CPortLines lines(NamesOf(ports), StdoutIsTerminal());
    const QList<PortOutcome> outcomes = RunOnEveryPort(int(ports.size()), [&](int i) {
        return startOn(content, ports[i], interrupts, lines, i);
    });
    lines.Finish();
    PrintSummary(outcomes);
    TellHints(outcomes, [](int code) {
        return code == ExitFailure        ? Hint::PortUnusable()
               : code == ExitPartialImage ? Hint::PartialImage()
                                          : QString();
    });
    if (std::any_of(outcomes.begin(), outcomes.end(), [](const PortOutcome& o) { return o.code == ExitOk; })) {
        PrintOut(QStringLiteral("The motors run on every port that started and keep running. To stop them: "
                                "torquell-cli stop --ports %1")
                     .arg(Quoted(NamesOf(ports).join(QLatin1Char(',')))));
    }
    return WorstCode(outcomes);
}

// What a watch writes besides its lines: the CSV file and the run file.
struct WatchFiles {
    std::unique_ptr<Cli::CWatchPrinter> printer;
    std::unique_ptr<CRunFileWriter> recorder;
};

// Starts listening and opens the watch's files, before the motor starts: a watch that cannot
// keep its record does not begin. False, told with its hint, when a file cannot be written.
bool openWatch(const Options& options, Cli::CLinkSession& link, CBLDCParameters& set, WatchFiles& files)
{
    using namespace Cli;
    files.printer = std::make_unique<CWatchPrinter>(link.Listen());
    QString why;
    // The folders the files go to are made when they are not there yet.
    const QString csvOption = QStringLiteral("--csv FILE");
    const QString recordOption = QStringLiteral("--record FILE");
    for (const QString& file : {options.csv, options.record}) {
        if (!file.isEmpty() && !MakeFolder(QFileInfo(file).absolutePath(), &why)) {
            ReportError(QStringLiteral("cannot write %1: %2").arg(file, why));
            TellHint(Hint::Unwritable(file == options.csv ? csvOption : recordOption));
            return false;
        }
    }
    if (!options.csv.isEmpty() && !files.printer->OpenCsv(options.csv, &why)) {
        ReportError(QStringLiteral("cannot write %1: %2").arg(options.csv, why));
        TellHint(Hint::Unwritable(csvOption));
        return false;
    }
    if (!options.record.isEmpty()) {
        // From before the port opens, so that the run holds the whole conversation.
        files.recorder = std::make_unique<CRunFileWriter>(*link.Traffic(), set);
        QObject::connect(files.recorder.get(), &CRunFileWriter::WriteFailed, [path = options.record](const QString& reason) {
            Msg::Show(QStringLiteral("cannot write %1: %2; the recording goes on without it").arg(path, reason),
                      QStringLiteral("Warning"), Msg::Ok | Msg::IconWarning);
        });
        if (!files.recorder->Open(options.record, &why)) {
            ReportError(QStringLiteral("cannot write %1: %2").arg(options.record, why));
            TellHint(Hint::Unwritable(recordOption));
            return false;
        }
    }
    return true;
}

// The watch ran its time, or there was none: the motor stops first when asked, then the
// command says how it went.
int endWatch(const Options& options, Cli::CLinkSession& link, const CBLDCParameters& set)
{
    using namespace Cli;
    const bool watching = options.watch > 0;
    std::optional<CLinkSession::MotorStatus> stopped;
    if (options.stop) {
        stopped = link.StopAndConfirm();
        if (link.Failed() || !link.Watch(0)) {
            TellHint(Hint::PortLost());
            return ExitFailure;
        }
    }
    if (watching && !link.Answered()) {
        ReportError(QStringLiteral("no answer from the board on %1").arg(link.PortLabel()));
        TellHint(Hint::NoAnswer());
        return ExitNoAnswer;
    }
    if (options.stop && !(stopped && stopped->status == Protocol::kStatusStopped))
        return NotConfirmed(link, stopped);
    // Every byte has left and the command leaves; the motor does not stop: say so, and how
    // to stop it.
    if (!watching)
        PrintOut(RunningNote(link.PortLabel(),
                             QStringLiteral("--port ")
                                 + Quoted(options.port.isEmpty() ? QStringLiteral("COM%1").arg(set.m_nComPort) : options.port)));
    return ExitOk;
}

// A signal ended the watch: the motor stops, unless --keep-running.
int endInterrupted(const Options& options, Cli::CLinkSession& link, int signal)
{
    using namespace Cli;
    if (options.keepRunning) {
        PrintError(QStringLiteral("torquell-cli: interrupted: the motor keeps running (--keep-running)"));
        return CInterrupts::ExitCode(signal);
    }
    PrintError(QStringLiteral("torquell-cli: interrupted: stopping the motor"));
    if (!link.Send([](CMotorCommands& commands) { commands.StopMotor(); }) || !link.Watch(0)) {
        TellHint(Hint::PortLost());
        return ExitFailure;
    }
    return CInterrupts::ExitCode(signal);
}

// The start on one port, with its watch when one is asked for.
int startOnePort(const Options& options, CBLDCParameters& set)
{
    using namespace Cli;
    CLinkSession link(set);
    if (!options.port.isEmpty()) {
        const QString unusable = link.UsePort(options.port);
        if (!unusable.isEmpty())
            return kText.Usage(unusable);
    }
    // Nothing goes to a board left in its loader by a broken download, not even the start-up
    // message: the loader would take it for data.
    if (const QString refusal = link.StartRefusal(); !refusal.isEmpty()) {
        ReportError(refusal);
        TellHint(Hint::PartialImage());
        return ExitPartialImage;
    }
    const bool watching = options.watch > 0;
    WatchFiles files;
    if (watching && !openWatch(options, link, set, files))
        return ExitFailure;
    // Watching, a signal no longer ends the program at once: the motor is stopped first.
    // Without a watch the command starts the motor and leaves, as it always did.
    std::unique_ptr<CInterrupts> interrupts = watching ? std::make_unique<CInterrupts>() : nullptr;

    const bool sent = link.Send([](CMotorCommands& commands) {
        commands.OpenCommPort();
        commands.SendStartupCommand();
        commands.StartMotor();
    });
    if (!sent) {
        TellHint(Hint::PortUnusable());
        return ExitFailure;
    }
    if (files.printer)
        files.printer->Restart();
    if (link.Watch(options.watch, interrupts.get()))
        return endWatch(options, link, set);
    if (!link.Interrupted()) {
        TellHint(Hint::PortLost());
        return ExitFailure;
    }
    return endInterrupted(options, link, interrupts->Received());
}

} // namespace

namespace Cli {

// The options that CCommandLine accepts for this command. The names must match the strings parse
// asks for, such as "watch" and "keep-running"; a plain switch has no value name and an empty
// description.
QList<Option> StartOptions()
{
    return {
        PortOption(),
        PortsOption(),
        {QCommandLineOption(QStringList{QStringLiteral("w"), QStringLiteral("watch")}, QString(), QStringLiteral("SECONDS")),
         QStringLiteral("a number of seconds")},
        {QCommandLineOption(QStringLiteral("stop")), QString()},
        {QCommandLineOption(QStringLiteral("keep-running")), QString()},
        {QCommandLineOption(QStringLiteral("csv"), QString(), QStringLiteral("FILE")), QStringLiteral("a file")},
        RecordOption(),
    };
}

int RunStart(const QStringList& args)
{
    Options options;
    if (const auto done = ReadCommandLine(kText, args, StartOptions(), parse, options))
        return *done;

    CBoardFile file;
    if (!file.Load(options.file))
        return ExitFailure;
    if (!options.ports.isEmpty())
        return StartEveryPort(file.Content(), options.ports);
    return startOnePort(options, file.Set());
}

} // namespace Cli
