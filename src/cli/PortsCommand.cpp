#include "cli/Command.h"
#include "cli/Commands.h"
#include "cli/Output.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "serial/SerialDevices.h"

#include <QFileInfo>

namespace {

const char* const kHelp =
    "Usage: torquell-cli ports\n"
    "\n"
    "Lists the serial devices plugged in (device, description, manufacturer, serial number,\n"
    "USB vendor:product id, and the stable name in /dev/serial/by-id that stays with a USB\n"
    "adapter from one plug-in to the next) and the device each of COM1 to COM4 opens: the\n"
    "profile key Ports/COMn (set in the desktop tool's \"Ports...\" dialog on the Main page,\n"
    "which offers an adapter by its stable name), else the system's default. A COMn set to a\n"
    "stable name shows the tty it leads to now; one whose device is not there is marked\n"
    "\"missing\"; COM ports that open one device are warned about. A running\n"
    "torquell-boardsim is listed as \"simulated board\".\n"
    "\n"
    "  -h, --help   show this help\n"
    "\n"
    "The exit code is 0, 2 for a wrong command line.\n";

// Columns padded to their widest cell, "-" for an empty one.
QStringList table(const QList<QStringList>& rows)
{
    return Cli::TableLines(rows, {QStringLiteral("  "), QStringLiteral("-")});
}

} // namespace

namespace Cli {

QList<Option> PortsOptions()
{
    return {};
}

int RunPorts(const QStringList& args)
{
    if (const auto done = ReadCommandLine({"ports", kHelp}, args, PortsOptions(), NoArguments))
        return *done;

    const QList<CSerialDevice> devices = SerialDevices::Present();
    PrintOut(QStringLiteral("Serial devices present:"));
    if (devices.isEmpty()) {
        PrintOut(QStringLiteral("  none found"));
    } else {
        QList<QStringList> rows{{QStringLiteral("DEVICE"), QStringLiteral("DESCRIPTION"), QStringLiteral("MANUFACTURER"),
                                 QStringLiteral("SERIAL"), QStringLiteral("USB ID"), QStringLiteral("STABLE NAME")}};
        for (const CSerialDevice& device : devices)
            rows.push_back({device.device, device.description, device.manufacturer, device.serialNumber, device.UsbId(),
                            device.stableName});
        for (const QString& line : table(rows))
            PrintOut(line);
    }

    PrintOut(QString());
    PrintOut(QStringLiteral("COM ports:"));
    QList<QStringList> rows;
    QStringList comDevices;
    for (int port = 1; port <= 4; ++port) {
        const QString configured = Profile::GetString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(port));
        const QString device = Paths::ResolveComPort(port);
        QString how = configured.isEmpty() ? QStringLiteral("default") : QStringLiteral("profile Ports/COM%1").arg(port);
        if (!SerialDevices::IsThere(device))
            how += QStringLiteral(", missing");
        else if (const QFileInfo link(device); link.isSymLink())
            how += QStringLiteral(", now %1").arg(link.canonicalFilePath()); // a stable name follows its adapter
        rows.push_back({QStringLiteral("COM%1").arg(port), device, how});
        comDevices << device;
    }
    for (const QString& line : table(rows))
        PrintOut(line);
    for (const QString& shared : SerialDevices::SharedDeviceWarnings(comDevices))
        PrintOut(QStringLiteral("Warning: %1.").arg(shared));
    return ExitOk;
}

} // namespace Cli
