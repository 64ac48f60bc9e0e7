#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/Output.h"

#include "link/BoardLink.h"
#include "link/FileTraces.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"
#include "record/FrameLog.h"
#include "record/FrameText.h"
#include "record/RunFile.h"
#include "record/RunReplayer.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kTraces = QStringLiteral("traces");
const QString kRunFileHint = QStringLiteral("give RUNFILE a whole run file, as 'torquell-cli start --watch SECONDS "
                                            "--record FILE' or the link monitor's Record writes it");

const char* const kHelp =
    "Usage: torquell-cli replay RUNFILE [--traces FOLDER]\n"
    "\n"
    "Plays a run file (recorded with 'torquell-cli start --watch SECONDS --record RUNFILE' or\n"
    "with Record in the desktop tool's link monitor) through the tool's link as if the board\n"
    "spoke, as fast as it goes, and prints every frame both ways, one line each: the seconds\n"
    "since the port opened, rx (from the board) or tx (from the tool), what the frame means\n"
    "and its bytes. Bytes that made no frame are printed as such. Nothing is sent anywhere.\n"
    "\n"
    "Arguments:\n"
    "  RUNFILE                the run file\n"
    "      --traces FOLDER    also write the traces rs232.txt, debug.txt, test.txt and, for\n"
    "                         recorded runs, DebugBuffer.txt into FOLDER (made when missing):\n"
    "                         the same files, byte for byte, that the live run wrote\n"
    "  -h, --help             show this help\n"
    "\n"
    "Exit codes; every failure but a wrong command line also prints its text on stderr, then a\n"
    "hint that names what mends it:\n"
    "  0    the whole run was played\n"
    "  1    the run file cannot be read or is no run file this program reads (the line that\n"
    "       is wrong goes to stderr, after the frames before it), it ends without its 'end'\n"
    "       line (a recording cut short: what it holds is printed first), the traces folder\n"
    "       cannot be made\n"
    "  2    a wrong command line\n"
    "\n"
    "Example, a run a colleague attached to a bug report:\n"
    "  torquell-cli replay bench-run.tqrun --traces /tmp/traces\n";

} // namespace

namespace Cli {

QList<Option> ReplayOptions()
{
    return {
        {QCommandLineOption(kTraces, QString(), QStringLiteral("FOLDER")), QStringLiteral("a folder")},
    };
}

int RunReplay(const QStringList& args)
{
    QStringList files;
    QString traces;
    const auto check = [&](const CCommandLine& line) {
        files = line.Arguments();
        if (files.isEmpty())
            return QStringLiteral("no run file given");
        if (files.size() > 1)
            return QStringLiteral("one run file only ('%1' and '%2' given)").arg(files[0], files[1]);
        if (line.IsSet(kTraces)) {
            traces = line.Value(kTraces);
            if (traces.isEmpty())
                return line.Needs(kTraces);
        }
        return QString();
    };
    if (const auto done = ReadCommandLine({"replay", kHelp}, args, ReplayOptions(), check))
        return *done;

    CMessagesToStderr messages;
    if (!traces.isEmpty()) {
        // Made when it is not there yet, as an output folder should be.
        if (QString why; !MakeFolder(traces, &why)) {
            ReportError(QStringLiteral("cannot write the traces into %1: %2").arg(traces, why));
            TellHint(QStringLiteral("give --traces FOLDER a folder you can write to"));
            return ExitFailure;
        }
        Paths::SetTraceFolder(traces);
    }
    RunFile run;
    QString error;
    if (!OpenRunFile(files[0], run, &error)) {
        ReportError(error);
        TellHint(kRunFileHint);
        return ExitFailure;
    }

    // The settings of the run: the parameter file it began with, then its "set" lines.
    CBLDCParameters set;
    set.LoadContent(run.parameters);
    CBoardLink board(set);
    board.Listen(traces.isEmpty() ? nullptr : std::make_unique<CFileTraces>());
    CFrameLog log(set);
    log.Attach(*board.Traffic());
    CRunReplayer replayer(board, std::move(run), QStringLiteral("replay of %1").arg(QFileInfo(files[0]).fileName()));
    QString text;
    while (replayer.PlayNext()) {
        for (quint64 n = log.Begin(); n < log.End(); ++n)
            text += FrameText::Line(log.At(n)) + QLatin1Char('\n');
        log.Clear();
        if (text.size() > 64 * 1024) {
            text.chop(1);
            PrintOut(text);
            text.clear();
        }
    }
    if (!text.isEmpty()) {
        text.chop(1);
        PrintOut(text);
    }
    // Read as it played: what was wrong further on, or a recording cut short, is told after
    // what came before it.
    if (!replayer.Problem().isEmpty()) {
        ReportError(QStringLiteral("%1: %2").arg(files[0], replayer.Problem()));
        TellHint(kRunFileHint);
        return ExitFailure;
    }
    return ExitOk;
}

} // namespace Cli
