#include "serial/PortErrors.h"

#include "serial/SerialDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace PortErrors {
namespace {

// The group that owns serial ports on Debian and its kin.
const QString kSerialGroup = QStringLiteral("dialout");

QString notSerial()
{
#ifdef Q_OS_WIN
    const char* examples = "COM1 or COM3";
#else
    const char* examples = "/dev/ttyUSB0, /dev/ttyACM0 or /dev/ttyS0";
#endif
    return QStringLiteral("it is not a serial device.\nName a serial port such as %1.").arg(QLatin1String(examples));
}

QString inUse(const QString& holder)
{
    const QString by = holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(holder);
    return QStringLiteral("it is in use by another program%1.\nClose it there, or pick another port.").arg(by);
}

QString presentDevices()
{
    QStringList shown;
    for (const CSerialDevice& device : SerialDevices::Present())
        shown << SerialDevices::Describe(device);
    if (shown.isEmpty())
        return QStringLiteral("No serial device is plugged in.");
    return QStringLiteral("Serial devices present: %1.").arg(shown.join(QStringLiteral(", ")));
}

#ifdef Q_OS_UNIX
// The group that may read and write the device, when its mode gives a group both.
QString deviceGroup(const struct stat& info)
{
    if ((info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return QString();
    // The re-entrant lookup: ports are opened on several threads at once (flash, run).
    struct group entry {};
    struct group* group = nullptr;
    std::vector<char> buffer(4096);
    int failed = 0;
    while ((failed = ::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &group)) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (failed != 0 || !group || !group->gr_name || group->gr_gid == 0)
        return QString();
    return QString::fromLocal8Bit(group->gr_name);
}

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly))
        return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}
#endif

} // namespace

QString LockHolder(const QString& device)
{
#ifdef Q_OS_UNIX
    // The UUCP lock file the serial port takes beside opening: LCK..<name> in the first lock
    // folder there is, holding the owner's process id and, from Qt programs, its name.
    QString name = SerialDevices::ShortName(device);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folders[] = {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
                               QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
    for (const QString& folder : folders) {
        QFile lock(folder + QStringLiteral("/LCK..") + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = lock.read(4096).split('\n');
        bool isNumber = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH))
            continue; // a stale lock: nobody holds the device through it
        QString program = processName(pid);
        if (program.isEmpty())
            program = QString::fromLocal8Bit(lines.value(1).trimmed());
        return program.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                 : QStringLiteral("%1, process %2").arg(program).arg(pid);
    }
#else
    Q_UNUSED(device);
#endif
    return QString();
}

QString OpenFailure(const QString& label, const QString& device, QSerialPort::SerialPortError error,
                    const QString& systemText)
{
    // The user is told the device even where the caller knows the port by its COMn name only.
    const QString head = label.contains(device) ? QStringLiteral("Cannot open %1: ").arg(label)
                                                : QStringLiteral("Cannot open %1 (%2): ").arg(label, device);

    if (!SerialDevices::IsThere(device))
        return head + QStringLiteral("the device is not there (unplugged?).\n") + presentDevices();

#ifdef Q_OS_UNIX
    struct stat info {};
    const QByteArray path = QFile::encodeName(device);
    if (::stat(path.constData(), &info) == 0) {
        if (!S_ISCHR(info.st_mode))
            return head + notSerial();
        if (::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
            QString group = deviceGroup(info);
            if (group.isEmpty())
                group = kSerialGroup;
            return head + QStringLiteral("permission denied.\n"
                                         "Serial ports are for members of the group %1: join it with "
                                         "\"sudo usermod -a -G %1 $USER\", then log out and in again.")
                              .arg(group);
        }
    }
#endif

    const QString holder = LockHolder(device);
    if (!holder.isEmpty())
        return head + inUse(holder);
    switch (error) {
    case QSerialPort::PermissionError:
        // Lock taken, or the device opened exclusively, by a program that leaves no lock file.
        return head + inUse(QString());
    case QSerialPort::UnsupportedOperationError:
        return head + notSerial();
    case QSerialPort::DeviceNotFoundError:
        return head + QStringLiteral("the device is not there (unplugged?).\n") + presentDevices();
    default:
        return head + systemText;
    }
}

} // namespace PortErrors
