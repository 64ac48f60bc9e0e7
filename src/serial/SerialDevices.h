#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The serial devices plugged into this machine, as the system lists them: the Ports dialog, the
// port list of the command line and the explanation of a missing device all read them here. The
// list comes from a source; the system's source asks QSerialPortInfo. A test installs a source of
// its own, because a pseudo-terminal is a serial device the system's list never shows.
struct CSerialDevice {
    QString device;       // the path that opens it: "/dev/ttyUSB0", "COM5"
    QString description;  // "FT232R USB UART"
    QString manufacturer; // "FTDI"
    QString serialNumber;
    int vendorId = -1; // USB ids, -1 when the device is not on USB
    int productId = -1;
    // The name that stays with the adapter from one plug-in to the next, whatever tty the
    // system gives it then: its link in /dev/serial/by-id. Empty where the system has none.
    QString stableName;

    // "0403:6001", or empty when the device is not on USB.
    QString UsbId() const;
    bool operator==(const CSerialDevice&) const = default;
};

class CSerialDeviceSource {
public:
    virtual ~CSerialDeviceSource() = default;
    virtual QList<CSerialDevice> Devices() const = 0;
};

namespace SerialDevices {

// What the installed source lists now, with the simulated boards running (described as
// "simulated board", serial/SimulatedBoards.h), sorted by device.
QList<CSerialDevice> Present();

// Installs a source (nullptr: the system's again) and returns the one it replaces; the caller
// keeps ownership and uninstalls it before it goes.
const CSerialDeviceSource* SetSource(const CSerialDeviceSource* source);

// Where the system keeps the stable names of USB serial adapters.
inline constexpr const char* kStableFolder = "/dev/serial/by-id";
// The links in `folder` with the device each leads to now: the stable names of the devices.
// Only symbolic links count; what else the folder holds is left alone.
QList<QPair<QString, QString>> StableNamesIn(const QString& folder);

// What a COM port should open for this device: its stable name where it has one, so that
// the port follows the adapter; else its path.
QString OpenName(const CSerialDevice& device);

// How a device is shown next to its COMn name: "ttyUSB0" for "/dev/ttyUSB0", "pts/3" for
// "/dev/pts/3"; any other path or name as it stands.
QString ShortName(const QString& device);

// Whether the device is there to be opened: on Unix its node exists; on Windows the system
// lists it.
bool IsThere(const QString& device);

// "/dev/ttyUSB0 (FT232R USB UART)", the description left out when there is none.
QString Describe(const CSerialDevice& device);

// COM ports that open one device: devices[i] is the device of COM(i+1). One text per device
// that two or more ports share, "COM1 and COM3 open the same device, /dev/ttyUSB0" (a link to
// a device counts as that device).
QStringList SharedDeviceWarnings(const QStringList& devices);

} // namespace SerialDevices
