#pragma once

#include <QSerialPort>
#include <QString>

// Why a serial device would not open, told so that the user knows what to do. The link's
// control and the firmware download's port both report through here.
namespace PortErrors {

// The text for a failed open: a first line "Cannot open <label>: <cause>." and, where there is
// something to do about it, a second line saying what:
//   - no such device: which serial devices are present;
//   - permission denied: the group that may use serial ports and the command to join it;
//   - in use: by which program, when its lock file tells;
//   - not a serial device (a file, /dev/null);
// otherwise the port's own error text. `label` is how the user knows the port ("COM1
// (/dev/ttyUSB0)", or the path itself), `device` the path that was opened, `error` and
// `systemText` what the port reported.
QString OpenFailure(const QString& label, const QString& device, QSerialPort::SerialPortError error,
                    const QString& systemText);

// The program that holds a device through its lock file, as "minicom, process 4242"; empty when
// no live process holds a lock on it (or the system keeps no lock files).
QString LockHolder(const QString& device);

} // namespace PortErrors
