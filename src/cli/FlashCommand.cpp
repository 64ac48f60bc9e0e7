#include "cli/Commands.h"
#include "cli/Interrupts.h"
#include "cli/MultiPort.h"
#include "cli/Output.h"

#include "download/DownloadThread.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {

const QString kCommand = QStringLiteral("flash");

// One exit code per way a download can end.
enum FlashExit : int {
    FlashOk = 0,
    FlashBadParameters = 1, // the parameter file cannot be read
    FlashUsage = 2,
    FlashHexError = 3,      // "Error reading HEX File..."
    FlashNoBoard = 4,       // "Couldn't find board, try reset !"
    FlashPortError = 5,     // "Error while configuring port..."
    FlashRefused = 6,       // "Data trasmission failed."
    FlashNoImage = 7,       // no firmware file and no built-in image
    FlashPortLost = 8,      // the port went away during the transfer
    FlashInterrupted = 130, // Ctrl+C or a termination signal: stopped, port closed
};

const char* const kHelp =
    "Usage: torquell-cli flash [FILE.parameters] [--hex HEXFILE] [--port COMn|DEVICE]\n"
    "\n"
    "Loads firmware into the board through the T452's serial bootstrap loader, as the desktop\n"
    "tool's \"Reload T452\" does: resets the chip into its loader with DTR, synchronises, sends\n"
    "every data record of the image in checksummed blocks, each repeated until the board\n"
    "acknowledges it (at most 17 times), then the clock's configuration byte and the start\n"
    "header, which runs the new firmware. It knows none of the settings: a Start sends them all.\n"
    "\n"
    "The image sent:\n"
    "  1. HEXFILE, when --hex is given;\n"
    "  2. else the firmware file that the parameter file's settings name (BLDC Mode, Record,\n"
    "     Comparators, Clock Frequency; for example BLDC_Sensorless_10MHZ.hex) in its \"Hex\n"
    "     Files Location\" folder (a stored C:\\ path maps into your home folder);\n"
    "  3. else the image built into this program, when the build has one (%1);\n"
    "  4. else nothing: the command says which file it looked for, and where.\n"
    "Every record is read and checked before the port is opened: a file with an unreadable\n"
    "record, or cut short before its end record, leaves the board untouched.\n"
    "\n"
    "Arguments:\n"
    "  FILE.parameters         the parameter file: the variant file, the folder, the clock for\n"
    "                          the configuration byte and the port; without one, the built-in\n"
    "                          defaults, as generate takes them\n"
    "  --hex HEXFILE           send this Intel HEX file instead\n"
    "  -p, --port COMn|DEVICE  the port: COMn as the tool names it (profile key Ports/COMn,\n"
    "                          else /dev/ttyS<n-1>), or a device path; without it the file's port;\n"
    "                          more than once for several boards\n"
    "      --ports LIST        several ports at once, separated by commas\n"
    "  -h, --help              show this help\n"
    "\n"
    "On a terminal a progress bar shows the download; otherwise plain lines report it. The\n"
    "exit code tells how it ended; every failure also prints its text on stderr, then a hint:\n"
    "   0  \"Download complete !\": loaded, configured and started\n"
    "   1  the parameter file cannot be read\n"
    "   2  wrong command line\n"
    "   3  \"Error reading HEX File...\": a record is unreadable, the file cut short or unreadable\n"
    "   4  \"Couldn't find board, try reset !\": no answer to 1001 synchronisation attempts\n"
    "   5  \"Error while configuring port...\": the port cannot be opened (missing, or held by\n"
    "      another program such as the desktop tool) or set up, or a write failed\n"
    "   6  \"Data trasmission failed.\": the board refused a block 17 times\n"
    "   7  no firmware file and no built-in image\n"
    "   8  the port went away during the download (cable pulled, adapter unplugged)\n"
    " 130  interrupted (Ctrl+C): stopped at once, port closed\n"
    "After 3 to 8 and 130 the board may hold a partial image: load it again before use.\n"
    "\n"
    "Several boards at once: give --port more than once, or --ports COM1,COM2,/dev/ttyUSB3.\n"
    "Each board has its own worker and port, so a slow or failing board holds up no other.\n"
    "On a terminal each port has a line of its own; otherwise each step is a line \"PORT: text\".\n"
    "At the end a table gives each port's device, result, image bytes acknowledged and time,\n"
    "and the exit code is the highest of the boards' codes above. Ctrl+C stops every download\n"
    "and names the boards that now hold a partial image.\n"
    "\n"
    "Example, on a production line:\n"
    "  torquell-cli flash motor.parameters --port COM1\n";

struct Options {
    QString file;
    QString hex;
    Cli::PortChoice port;
    QList<Cli::PortChoice> ports; // more than one: every board at once
};

QString parse(const Cli::CCommandLine& line, Options& options)
{
    if (!line.Error().isEmpty())
        return line.Error();
    if (const QString wrong = Cli::TakePorts(line, options.ports); !wrong.isEmpty())
        return wrong;
    if (options.ports.size() == 1)
        options.port = options.ports.takeFirst();
    if (const QString wrong = line.TakeText(QStringLiteral("hex"), options.hex); !wrong.isEmpty())
        return wrong;
    if (const QString wrong = line.TakeParameterFile(options.file); !wrong.isEmpty())
        return wrong;
    return QString();
}

bool stdoutIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

int exitFor(int status)
{
    switch (status) {
    case StatusComplete: return FlashOk;
    case StatusNoBoard: return FlashNoBoard;
    case StatusPortError: return FlashPortError;
    case StatusHexError: return FlashHexError;
    case StatusNoImage: return FlashNoImage;
    case StatusPortLost: return FlashPortLost;
    default: return FlashPortError;
    }
}

// A status as the command line shows it: the synchronisation count with its limit.
QString ShownStatus(int status, int syncAttempts, const CFirmwareImage& image)
{
    QString text = CDownloadThread::StatusText(status, syncAttempts, image);
    if (status == StatusSyncAttempt)
        text += QStringLiteral(" of %1").arg(CDownloadThread::kSyncAttempts);
    return text;
}

// What mends a failed flash, named by its option where one does; empty for success.
QString RemedyFor(int code)
{
    switch (code) {
    case FlashBadParameters: return QStringLiteral("give a parameter file that reads, or flash a file of your own with --hex HEXFILE");
    case FlashHexError: return QStringLiteral("fix or rebuild the HEX file, or send another with --hex HEXFILE");
    case FlashNoBoard:
        return QStringLiteral("the board did not answer %1 attempts: check that it is powered and cabled, reset it "
                              "into its loader, and that --port names its port (torquell-cli ports lists them)")
            .arg(CDownloadThread::kSyncAttempts);
    case FlashPortError:
        return QStringLiteral("check that --port names a port that is there and free (torquell-cli ports lists them; "
                              "close the desktop tool if it holds it)");
    case FlashRefused:
        return QStringLiteral("if it fails again with the cable checked, try another image with --hex HEXFILE");
    case FlashNoImage:
        return QStringLiteral("give the firmware file with --hex HEXFILE, or set the parameter file's Hex Files Location "
                              "to the folder that holds it");
    case FlashPortLost: return QStringLiteral("check the cable, then flash again with the same --port");
    default: return QString();
    }
}

void TellRemedy(int code)
{
    if (const QString remedy = RemedyFor(code); !remedy.isEmpty())
        Cli::PrintError(QStringLiteral("torquell-cli: hint: ") + remedy);
}

// Shows the worker's reports: a bar redrawn in place on a terminal, plain lines elsewhere
// (a log of a production line wants a line per step, not a thousand attempts).
class CProgressView final {
public:
    explicit CProgressView(bool terminal)
        : m_terminal(terminal)
    {
    }

    void Progress(int percent)
    {
        m_percent = percent;
        if (m_terminal)
            Draw();
        else if (percent / 10 > m_lastTenth) {
            m_lastTenth = percent / 10;
            Cli::PrintOut(QStringLiteral("%1 %").arg(percent));
        }
    }

    void Status(int status, const QString& text)
    {
        // A failure is told once, on stderr, by the caller.
        if (status != StatusComplete && status != StatusDownloading && status != StatusSyncAttempt)
            return;
        m_text = text;
        if (m_terminal) {
            Draw();
            return;
        }
        if (status == StatusSyncAttempt) {
            ++m_syncs;
            if (m_syncs != 1 && m_syncs % 100 != 0)
                return;
        }
        Cli::PrintOut(text);
    }

    // Ends the bar's line before anything else is printed.
    void Finish()
    {
        if (m_terminal && m_drawn) {
            std::fputc('\n', stdout);
            std::fflush(stdout);
            m_drawn = false;
        }
    }

private:
    void Draw()
    {
        constexpr int kWidth = 40;
        const int filled = m_percent * kWidth / 100;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(kWidth - filled, QLatin1Char('.'));
        const QString line = QStringLiteral("\r[%1] %2 % %3").arg(bar).arg(m_percent, 3).arg(m_text);
        // Pad over a longer text drawn before.
        const QByteArray bytes = line.leftJustified(m_width).toLocal8Bit();
        m_width = std::max<qsizetype>(m_width, line.size());
        std::fputs(bytes.constData(), stdout);
        std::fflush(stdout);
        m_drawn = true;
    }

    bool m_terminal = false;
    bool m_drawn = false;
    int m_percent = 0;
    int m_lastTenth = 0;
    int m_syncs = 0;
    qsizetype m_width = 0;
    QString m_text;
};


// One board of a flash on several ports: its worker and what it has said so far.
struct Board {
    Cli::PortChoice port;
    QString device;
    std::unique_ptr<CDownloadThread> worker;
    int finalStatus = -1;
    int percent = 0;
    int syncAttempts = 0;
    bool downloading = false; // synchronised: from now on its memory is being written
    bool refused = false;
    bool ended = false;
    bool told = false; // its failure is on its line already
    QElapsedTimer timer;
    double seconds = 0;
};

// Every board at once, each with its own download worker on its own port, all reporting to
// this thread's event loop; one line per port, then the summary table.
int FlashEveryPort(const CDownloadThread::Settings& common, const QList<Cli::PortChoice>& ports)
{
    using namespace Cli;
    const CInterrupts interrupts;
    const CFirmwareImage image = common.image;
    if (image.GetSource() != CFirmwareImage::Source::None)
        PrintOut(QStringLiteral("Image: %1").arg(image.Describe()));

    std::vector<Board> boards(size_t(ports.size()));
    QStringList names;
    for (int i = 0; i < ports.size(); ++i) {
        Board& board = boards[size_t(i)];
        board.port = ports[i];
        board.device = DeviceOf(ports[i]);
        names << ports[i].given;
        CDownloadThread::Settings settings = common;
        if (ports[i].kind == Paths::PortName::Com) {
            settings.comPort = ports[i].number;
            settings.device.clear();
        } else {
            settings.device = ports[i].given;
        }
        board.worker = std::make_unique<CDownloadThread>(std::move(settings));
    }
    CPortLines lines(names, StdoutIsTerminal());
    QEventLoop loop;
    int running = int(boards.size());
    for (int i = 0; i < int(boards.size()); ++i) {
        Board& board = boards[size_t(i)];
        CDownloadThread* worker = board.worker.get();
        QObject::connect(worker, &CDownloadThread::SetDownloadProgress, &loop, [&lines, &board, i](int percent) {
            // Plain output says every tenth, as a flash on one port does.
            const bool tenth = percent / 10 > board.percent / 10;
            board.percent = percent;
            lines.Set(i, QStringLiteral("%1 %").arg(percent), !tenth);
        });
        QObject::connect(worker, &CDownloadThread::DownloadStatusChanged, &loop, [&lines, &board, &image, i](int status) {
            if (status == StatusSyncAttempt) {
                ++board.syncAttempts;
                const bool told = board.syncAttempts == 1 || board.syncAttempts % 100 == 0;
                lines.Set(i, ShownStatus(status, board.syncAttempts, image), !told);
                return;
            }
            if (status == StatusDownloading)
                board.downloading = true;
            else
                board.finalStatus = status;
            // Each board's end on its line as it happens, a failure too: the others go on.
            if (status != StatusDownloading && status != StatusComplete)
                board.told = true;
            lines.Set(i, CDownloadThread::StatusText(status, board.syncAttempts, image));
        });
        QObject::connect(worker, &CDownloadThread::TransmissionFailed, &loop, [&lines, &board, i] {
            board.refused = true;
            board.told = true;
            lines.Set(i, CDownloadThread::TransmissionFailedText());
        });
        QObject::connect(worker, &QThread::finished, &loop, [&board, &running, &loop] {
            board.ended = true;
            board.seconds = double(board.timer.elapsed()) / 1000.0;
            if (--running == 0)
                loop.quit();
        }, Qt::QueuedConnection);
    }
    QObject::connect(&interrupts, &CInterrupts::Interrupted, &loop, [&boards] {
        for (Board& board : boards)
            board.worker->Abort();
    });
    for (Board& board : boards) {
        board.timer.start();
        board.worker->start();
    }
    loop.exec();
    for (Board& board : boards)
        board.worker->wait();
    QCoreApplication::sendPostedEvents(&loop);

    QList<PortOutcome> outcomes;
    QStringList partial;
    const bool interrupted = interrupts.Received() != 0;
    for (int i = 0; i < int(boards.size()); ++i) {
        Board& board = boards[size_t(i)];
        PortOutcome outcome;
        outcome.port = board.port.given;
        outcome.device = board.device;
        outcome.seconds = board.seconds;
        const bool complete = board.finalStatus == StatusComplete && !board.refused;
        outcome.bytes = board.worker->BytesLoaded();
        if (complete) {
            outcome.code = FlashOk;
            outcome.result = QStringLiteral("complete");
        } else if (interrupted) {
            outcome.code = FlashInterrupted;
            outcome.result = QStringLiteral("interrupted");
        } else if (board.refused) {
            outcome.code = FlashRefused;
            outcome.result = CDownloadThread::TransmissionFailedText();
        } else {
            outcome.code = exitFor(board.finalStatus);
            outcome.result = CDownloadThread::StatusText(board.finalStatus, board.syncAttempts, image);
            if (outcome.result.isEmpty())
                outcome.result = QStringLiteral("ended without a result");
        }
        if (!complete) {
            if (!board.told || interrupted)
                lines.Set(i, outcome.result);
            if (board.downloading)
                partial << board.port.given;
        }
        outcomes << outcome;
    }
    lines.Finish();
    // The failures each on stderr, with what the port said, as on one port.
    for (int i = 0; i < int(boards.size()); ++i) {
        const PortOutcome& outcome = outcomes[i];
        if (outcome.code == FlashOk || interrupted)
            continue;
        QString text = QStringLiteral("%1: %2").arg(outcome.port, outcome.result);
        const QString detail = boards[size_t(i)].worker->Detail();
        if (!detail.isEmpty())
            text += QStringLiteral(" (%1)").arg(detail);
        ReportError(text);
    }
    if (std::any_of(outcomes.begin(), outcomes.end(), [](const PortOutcome& o) { return o.code == FlashRefused; }))
        PrintError(CDownloadThread::TransmissionFailedHint());
    PrintSummary(outcomes);
    // One hint per kind of failure, in the order of the codes.
    std::set<int> codes;
    for (const PortOutcome& outcome : outcomes)
        if (!interrupted)
            codes.insert(outcome.code);
    for (const int code : codes)
        TellRemedy(code);
    if (interrupted)
        ReportError(QStringLiteral("interrupted: every download stopped and its port is closed"));
    if (!partial.isEmpty())
        ReportError(QStringLiteral("%1 may now hold a partial image: load %2 again before use")
                        .arg(partial.join(QStringLiteral(", ")), partial.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    return WorstCode(outcomes);
}

} // namespace

namespace Cli {

QList<Option> FlashOptions()
{
    return {
        {QCommandLineOption(QStringLiteral("hex"), QString(), QStringLiteral("HEXFILE")), QStringLiteral("a file")},
        PortOption(),
        PortsOption(),
    };
}

int RunFlash(const QStringList& args)
{
    const CCommandLine line(args, FlashOptions());
    Options options;
    const QString wrong = parse(line, options);
    if (line.Help()) {
        const int records = int(CFirmwareImage::BuiltIn().size());
        const QString builtIn = records > 0 ? QStringLiteral("this build has one of %1 records").arg(records)
                                            : QStringLiteral("this build has none");
        PrintOut(QString::fromLatin1(kHelp).arg(builtIn).chopped(1));
        return FlashOk;
    }
    if (!wrong.isEmpty())
        return ReportUsage(kCommand, wrong);

    CBLDCParameters set;
    {
        CMessagesToStderr messages;
        if (options.file.isEmpty()) {
            set.LoadContent(QByteArray());
        } else {
            set.Load(options.file);
            if (messages.Count() > 0) {
                TellRemedy(FlashBadParameters);
                return FlashBadParameters;
            }
        }
    }

    CDownloadThread::Settings settings = CDownloadThread::SettingsFor(set);
    if (!options.hex.isEmpty())
        settings.image = CFirmwareImage::FromFile(options.hex);
    if (!options.ports.isEmpty())
        return FlashEveryPort(settings, options.ports);
    if (options.port.kind == Paths::PortName::Com)
        settings.comPort = options.port.number;
    else if (!options.port.given.isEmpty())
        settings.device = options.port.given;
    const QString device = settings.device.isEmpty() ? Paths::ResolveComPort(settings.comPort) : settings.device;
    const QString portLabel = settings.device.isEmpty() ? QStringLiteral("COM%1 (%2)").arg(settings.comPort).arg(device)
                                                        : device;
    const CFirmwareImage image = settings.image;

    // Installed before anything is printed: a reader of the output that goes away (| head)
    // must not end the download, and Ctrl+C stops it through the worker.
    const CInterrupts interrupts;

    const bool terminal = stdoutIsTerminal();
    if (image.GetSource() != CFirmwareImage::Source::None) {
        PrintOut(QStringLiteral("Image: %1").arg(image.Describe()));
        PrintOut(QStringLiteral("Port: %1").arg(portLabel));
    }

    CDownloadThread worker(std::move(settings));
    CProgressView view(terminal);
    QEventLoop loop;
    int finalStatus = -1;
    bool refused = false;
    int syncAttempts = 0;
    QObject::connect(&worker, &CDownloadThread::SetDownloadProgress, &loop, [&](int percent) { view.Progress(percent); });
    QObject::connect(&worker, &CDownloadThread::DownloadStatusChanged, &loop, [&](int status) {
        if (status == StatusSyncAttempt)
            ++syncAttempts;
        view.Status(status, ShownStatus(status, syncAttempts, image));
        if (status != StatusSyncAttempt && status != StatusDownloading)
            finalStatus = status;
    });
    QObject::connect(&worker, &CDownloadThread::TransmissionFailed, &loop, [&] { refused = true; });
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(&interrupts, &CInterrupts::Interrupted, &loop, [&worker] { worker.Abort(); });
    worker.start();
    loop.exec();
    worker.wait();
    // Reports still queued behind the end.
    QCoreApplication::sendPostedEvents(&loop);
    view.Finish();

    if (interrupts.Received() != 0) {
        ReportError(QStringLiteral("interrupted: the download stopped and %1 is closed; the board may hold a "
                                   "partial image").arg(portLabel));
        return FlashInterrupted;
    }
    if (refused) {
        ReportError(CDownloadThread::TransmissionFailedText());
        PrintError(CDownloadThread::TransmissionFailedHint());
        TellRemedy(FlashRefused);
        return FlashRefused;
    }
    if (finalStatus == StatusComplete)
        return FlashOk;
    QString text = CDownloadThread::StatusText(finalStatus, syncAttempts, image);
    if (text.isEmpty())
        text = QStringLiteral("the download ended without a result");
    const QString detail = worker.Detail();
    if (finalStatus == StatusPortError || finalStatus == StatusPortLost)
        text += QStringLiteral(" (%1%2)").arg(portLabel, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail);
    else if (finalStatus == StatusHexError && !detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(detail);
    ReportError(text);
    TellRemedy(exitFor(finalStatus));
    return exitFor(finalStatus);
}

} // namespace Cli
