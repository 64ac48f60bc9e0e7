#include "platform/Paths.h"

#include "platform/Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace Paths {
namespace {
QString& traceFolder()
{
    static QString folder;
    return folder;
}
} // namespace

QString NativePath(const QString& stored)
{
#ifdef Q_OS_WIN
    return stored;
#else
    QString path = stored;
    // "\BLDC" starts at the root of the current drive, "\\server\share" is a network path:
    // neither is a place on this system, so both land in the home folder as a drive does.
    const bool windowsRoot = path.startsWith(QLatin1Char('\\'));
    // The leading backslash has to be tested before this, because afterwards "\BLDC" looks like a
    // native absolute path.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The drive letter is dropped: "C:\BLDC\a" becomes BLDC/a in the home folder, and "C:a" first
    // gets its missing slash.
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()) {
        QString rest = path.mid(2);
        if (!rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/'));
        path = QDir::homePath() + rest;
    } else if (windowsRoot) {
        // Skipping all leading slashes turns "\\server\share" into server/share under the home
        // folder.
        qsizetype slashes = 0;
        while (slashes < path.size() && path.at(slashes) == QLatin1Char('/'))
            ++slashes;
        path = QDir::homePath() + QLatin1Char('/') + path.mid(slashes);
    }
    return path;
#endif
}

QString DefaultComDevice(int number)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    // Serial devices count from 0 here, so COM1 is /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

PortName ParsePortName(const QString& nameOrDevice, int& number)
{
    // The pattern must match the whole name: "com3" and "3" are COM ports, while "/dev/ttyUSB0" is
    // a device.
    static const QRegularExpression com(QStringLiteral("^(?:COM)?(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(nameOrDevice);
    if (!match.hasMatch())
        return PortName::Device;
    bool ok = false;
    const qlonglong value = match.captured(1).toLongLong(&ok); // no digits are lost: too long fails
    if (!ok || value < 1 || value > kMaxComPort)
        return PortName::OutOfRange;
    // Written only for a valid COM port; the other results leave the caller's number untouched.
    number = int(value);
    return PortName::Com;
}

QString ComPortRangeError(const QString& name)
{
    return QStringLiteral("%1 is not a port this tool can open: COM ports go from COM1 to COM%2.").arg(name).arg(kMaxComPort);
}

QString ResolveComPort(int number)
{
    const QString configured = Profile::GetString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(number));
    return configured.isEmpty() ? DefaultComDevice(number) : configured;
}

QStringList ResolveComPorts(int count)
{
    QStringList devices;
    // The answers are read by position, so the keys must stay in order from COM1: entry number - 1
    // belongs to COM number.
    const QStringList configured = Profile::GetStrings(QStringLiteral("Ports"), [&] {
        QStringList keys;
        for (int number = 1; number <= count; ++number)
            keys << QStringLiteral("COM%1").arg(number);
        return keys;
    }());
    for (int number = 1; number <= count; ++number) {
        const QString& device = configured[number - 1];
        devices << (device.isEmpty() ? DefaultComDevice(number) : device);
    }
    return devices;
}

QString ResolvePortName(const QString& nameOrDevice)
{
    int number = 0;
    switch (ParsePortName(nameOrDevice, number)) {
    case PortName::Com: return ResolveComPort(number);
    // An empty result marks a COM number out of range, for which ComPortRangeError has the
    // message.
    case PortName::OutOfRange: return QString();
    case PortName::Device: break;
    }
    return nameOrDevice;
}

void SetTraceFolder(const QString& folder)
{
    traceFolder() = folder;
}

QString TracePath(const QString& name)
{
    // An absolute name comes back from filePath unchanged, even with a trace folder set.
    return traceFolder().isEmpty() ? name : QDir(traceFolder()).filePath(name);
}

QString TraceFolder()
{
    return QDir(traceFolder().isEmpty() ? QDir::currentPath() : traceFolder()).absolutePath();
}

QString ExamplesFolder()
{
    // A program in /usr/bin finds /usr/share/torquell/examples.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/torquell/examples"));
}

QString StateFolder()
{
#ifdef Q_OS_WIN
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(folder);
    return folder;
#else
    // A relative XDG_STATE_HOME is invalid and ignored, as the base directory rules say.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    // Missing parents get the usual permissions; only this last folder is created owner-only, and
    // an existing one keeps the permissions it has.
    const QString folder = base + QStringLiteral("/torquell");
    // The traces are the user's own: the folder is made private to them.
    if (!QFileInfo(folder).isDir() && QDir().mkpath(base))
        QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
#endif
}

} // namespace Paths
