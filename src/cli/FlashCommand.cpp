#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/FlashEveryPort.h"
#include "cli/FlashExit.h"
#include "cli/FlashProgress.h"
#include "cli/Interrupts.h"
#include "cli/MultiPort.h"
#include "cli/Output.h"

#include "download/DownloadThread.h"
#include "params/BLDCParameters.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <optional>

namespace {

using namespace Cli;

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
    PortChoice port;
    QList<PortChoice> ports; // more than one: every board at once
};

QString parse(const CCommandLine& line, Options& options)
{
    if (const QString wrong = TakePorts(line, options.ports); !wrong.isEmpty())
        return wrong;
    if (options.ports.size() == 1)
        options.port = options.ports.takeFirst();
    if (const QString wrong = line.TakeText(QStringLiteral("hex"), options.hex); !wrong.isEmpty())
        return wrong;
    if (const QString wrong = line.TakeParameterFile(options.file); !wrong.isEmpty())
        return wrong;
    return QString();
}

// The help names the image this build carries.
QString builtInImage()
{
    const int records = int(CFirmwareImage::BuiltIn().size());
    return records > 0 ? QStringLiteral("this build has one of %1 records").arg(records) : QStringLiteral("this build has none");
}

const CommandText kText{"flash", kHelp, builtInImage};

// The worker's settings: the parameter file's (the defaults without one) and --hex; none, with
// the hint told, when the file cannot be read.
std::optional<CDownloadThread::Settings> settingsFor(const Options& options)
{
    CBLDCParameters set;
    {
        CMessagesToStderr messages;
        if (options.file.isEmpty()) {
            set.LoadContent(QByteArray());
        } else {
            set.Load(options.file);
            if (messages.Count() > 0) {
                TellRemedy(FlashBadParameters);
                return std::nullopt;
            }
        }
    }
    CDownloadThread::Settings settings = CDownloadThread::SettingsFor(set);
    if (!options.hex.isEmpty())
        settings.image = CFirmwareImage::FromFile(options.hex);
    return settings;
}

// How the download on one port ended.
struct OnePortEnd {
    int finalStatus = -1;
    bool refused = false;
    int syncAttempts = 0;
    bool interrupted = false;
    QString detail;
};

// Runs the worker to its end, showing its progress; Ctrl+C stops it through the worker.
OnePortEnd download(CDownloadThread::Settings settings, const CInterrupts& interrupts)
{
    const CFirmwareImage image = settings.image;
    CDownloadThread worker(std::move(settings));
    CProgressView view(StdoutIsTerminal());
    QEventLoop loop;
    OnePortEnd end;
    QObject::connect(&worker, &CDownloadThread::SetDownloadProgress, &loop, [&](int percent) { view.Progress(percent); });
    QObject::connect(&worker, &CDownloadThread::DownloadStatusChanged, &loop, [&](int status) {
        if (status == StatusSyncAttempt)
            ++end.syncAttempts;
        view.Status(status, ShownStatus(status, end.syncAttempts, image));
        if (status != StatusSyncAttempt && status != StatusDownloading)
            end.finalStatus = status;
    });
    QObject::connect(&worker, &CDownloadThread::TransmissionFailed, &loop, [&] { end.refused = true; });
    QObject::connect(&worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(&interrupts, &CInterrupts::Interrupted, &loop, [&worker] { worker.Abort(); });
    worker.start();
    loop.exec();
    worker.wait();
    // Reports still queued behind the end.
    QCoreApplication::sendPostedEvents(&loop);
    view.Finish();
    end.interrupted = interrupts.Received() != 0;
    end.detail = worker.Detail();
    return end;
}

// Tells how the download on `portLabel` ended and gives its exit code.
int tellEnd(const OnePortEnd& end, const QString& portLabel, const CFirmwareImage& image)
{
    if (end.interrupted) {
        ReportError(QStringLiteral("interrupted: the download stopped and %1 is closed; the board may hold a "
                                   "partial image").arg(portLabel));
        return FlashInterrupted;
    }
    if (end.refused) {
        ReportError(CDownloadThread::TransmissionFailedText());
        PrintError(CDownloadThread::TransmissionFailedHint());
        TellRemedy(FlashRefused);
        return FlashRefused;
    }
    if (end.finalStatus == StatusComplete)
        return FlashOk;
    QString text = CDownloadThread::StatusText(end.finalStatus, end.syncAttempts, image);
    if (text.isEmpty())
        text = QStringLiteral("the download ended without a result");
    if (end.finalStatus == StatusPortError || end.finalStatus == StatusPortLost)
        text += QStringLiteral(" (%1%2)").arg(portLabel, end.detail.isEmpty() ? QString() : QStringLiteral(": ") + end.detail);
    else if (end.finalStatus == StatusHexError && !end.detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(end.detail);
    ReportError(text);
    TellRemedy(FlashExitFor(end.finalStatus));
    return FlashExitFor(end.finalStatus);
}

// The flash on one port: --port's, else the parameter file's.
int flashOnePort(CDownloadThread::Settings settings, const PortChoice& port)
{
    if (port.kind == Paths::PortName::Com)
        settings.comPort = port.number;
    else if (!port.given.isEmpty())
        settings.device = port.given;
    const QString device = settings.device.isEmpty() ? Paths::ResolveComPort(settings.comPort) : settings.device;
    const QString portLabel = settings.device.isEmpty() ? QStringLiteral("COM%1 (%2)").arg(settings.comPort).arg(device)
                                                        : device;
    const CFirmwareImage image = settings.image;

    // Installed before anything is printed: a reader of the output that goes away (| head)
    // must not end the download, and Ctrl+C stops it through the worker.
    const CInterrupts interrupts;
    if (image.GetSource() != CFirmwareImage::Source::None) {
        PrintOut(QStringLiteral("Image: %1").arg(image.Describe()));
        PrintOut(QStringLiteral("Port: %1").arg(portLabel));
    }
    return tellEnd(download(std::move(settings), interrupts), portLabel, image);
}

} // namespace

namespace Cli {

// The command table and RunFlash both use this list, so an option added here is known to both.
// Reading its value remains the work of parse.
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
    Options options;
    if (const auto done = ReadCommandLine(kText, args, FlashOptions(), parse, options))
        return *done;
    const std::optional<CDownloadThread::Settings> settings = settingsFor(options);
    if (!settings)
        return FlashBadParameters;
    if (!options.ports.isEmpty())
        return FlashEveryPort(*settings, options.ports);
    return flashOnePort(*settings, options.port);
}

} // namespace Cli
