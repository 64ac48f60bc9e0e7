#include "serial/SerialDevices.h"

#include "serial/SimulatedBoards.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <vector>

namespace {

class CSystemDeviceSource final : public CSerialDeviceSource {
public:
    QList<CSerialDevice> Devices() const override
    {
        QList<CSerialDevice> devices;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            CSerialDevice device;
            device.device = info.systemLocation();
            device.description = info.description();
            device.manufacturer = info.manufacturer();
            device.serialNumber = info.serialNumber();
            if (info.hasVendorIdentifier())
                device.vendorId = info.vendorIdentifier();
            if (info.hasProductIdentifier())
                device.productId = info.productIdentifier();
            devices.push_back(device);
        }
        const QList<QPair<QString, QString>> stable = SerialDevices::StableNamesIn(QLatin1String(SerialDevices::kStableFolder));
        for (CSerialDevice& device : devices) {
            const QString canonical = QFileInfo(device.device).canonicalFilePath();
            for (const auto& [name, target] : stable)
                if (!canonical.isEmpty() && target == canonical) {
                    device.stableName = name;
                    break;
                }
        }
        return devices;
    }
};

const CSerialDeviceSource*& installed()
{
    static const CSerialDeviceSource* source = nullptr;
    return source;
}

} // namespace

QString CSerialDevice::UsbId() const
{
    if (vendorId < 0 || productId < 0)
        return QString();
    return QStringLiteral("%1:%2").arg(vendorId, 4, 16, QLatin1Char('0')).arg(productId, 4, 16, QLatin1Char('0'));
}

namespace SerialDevices {

QList<CSerialDevice> Present()
{
    static const CSystemDeviceSource system;
    const CSerialDeviceSource* source = installed() ? installed() : &system;
    QList<CSerialDevice> devices = source->Devices();
    // The system never lists a pseudo-terminal; a simulated board tells its own.
    for (const SimulatedBoards::CBoard& board : SimulatedBoards::Running()) {
        const bool listed = std::any_of(devices.begin(), devices.end(),
                                        [&](const CSerialDevice& device) { return device.device == board.device; });
        if (!listed) {
            CSerialDevice device;
            device.device = board.device;
            device.description = QLatin1String(SimulatedBoards::kDescription);
            devices.push_back(device);
        }
    }
    std::sort(devices.begin(), devices.end(),
              [](const CSerialDevice& a, const CSerialDevice& b) { return a.device < b.device; });
    return devices;
}

const CSerialDeviceSource* SetSource(const CSerialDeviceSource* source)
{
    const CSerialDeviceSource* previous = installed();
    installed() = source;
    return previous;
}

QList<QPair<QString, QString>> StableNamesIn(const QString& folder)
{
    QList<QPair<QString, QString>> names;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink())
            continue;
        const QString target = entry.canonicalFilePath(); // empty for a link that leads nowhere
        if (!target.isEmpty())
            names.push_back({entry.absoluteFilePath(), target});
    }
    return names;
}

QString OpenName(const CSerialDevice& device)
{
    return device.stableName.isEmpty() ? device.device : device.stableName;
}

QString ShortName(const QString& device)
{
    static const QString dev = QStringLiteral("/dev/");
    return device.startsWith(dev) && device.size() > dev.size() ? device.mid(dev.size()) : device;
}

bool IsThere(const QString& device)
{
#ifdef Q_OS_WIN
    const QList<CSerialDevice> devices = Present();
    return std::any_of(devices.begin(), devices.end(), [&](const CSerialDevice& present) {
        return present.device.compare(device, Qt::CaseInsensitive) == 0
            || QStringLiteral("\\\\.\\") + device == present.device;
    });
#else
    return !device.isEmpty() && QFileInfo::exists(device);
#endif
}

QString Describe(const CSerialDevice& device)
{
    return device.description.isEmpty() ? device.device : QStringLiteral("%1 (%2)").arg(device.device, device.description);
}

QStringList SharedDeviceWarnings(const QStringList& devices)
{
    const auto identity = [](const QString& device) {
#ifdef Q_OS_WIN
        return device.toUpper();
#else
        const QString canonical = QFileInfo(device).canonicalFilePath();
        return canonical.isEmpty() ? device : canonical;
#endif
    };
    QStringList warnings;
    std::vector<bool> told(size_t(devices.size()), false);
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (told[size_t(i)] || devices[i].isEmpty())
            continue;
        const QString first = identity(devices[i]);
        QStringList ports{QStringLiteral("COM%1").arg(i + 1)};
        for (qsizetype j = i + 1; j < devices.size(); ++j)
            if (!told[size_t(j)] && !devices[j].isEmpty() && identity(devices[j]) == first) {
                told[size_t(j)] = true;
                ports << QStringLiteral("COM%1").arg(j + 1);
            }
        if (ports.size() < 2)
            continue;
        const QString last = ports.takeLast();
        warnings << QStringLiteral("%1 and %2 open the same device, %3").arg(ports.join(QStringLiteral(", ")), last, devices[i]);
    }
    return warnings;
}

} // namespace SerialDevices
