#include "serial/PartialImages.h"

#include "platform/Profile.h"

#include <QByteArray>
#include <QUrl>

#include <mutex>

namespace PartialImages {
namespace {

// A device path holds slashes, which the profile takes for sections: each device is one key.
QString keyOf(const QString& device)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(device));
}

// Several download workers of one command end at the same time.
std::mutex& profileMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

bool Held(const QString& device)
{
    if (device.isEmpty())
        return false;
    std::lock_guard lock(profileMutex());
    return Profile::GetString(QLatin1String(kSection), keyOf(device)) == QLatin1String("1");
}

void Mark(const QString& device, bool partial)
{
    if (device.isEmpty())
        return;
    std::lock_guard lock(profileMutex());
    Profile::WriteString(QLatin1String(kSection), keyOf(device), partial ? QStringLiteral("1") : QStringLiteral("0"));
}

QString StartRefusedText(const QString& portLabel)
{
    return QStringLiteral("The board on %1 holds a partial image: a download to it was broken off, and the "
                          "chip waits in its loader. Start is not sent. Load the firmware again first "
                          "(Reload T452, or torquell-cli flash), then start the motor.")
        .arg(portLabel);
}

} // namespace PartialImages
