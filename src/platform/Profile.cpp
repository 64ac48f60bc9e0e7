#include "platform/Profile.h"

#include <QSettings>

namespace Profile {
namespace {
QString fullKey(const QString& section, const QString& key)
{
    return section.isEmpty() ? key : section + QLatin1Char('/') + key;
}
} // namespace

QString GetString(const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings settings{QLatin1String(kOrganization), QLatin1String(kApplication)};
    return settings.value(fullKey(section, key), defaultValue).toString();
}

void WriteString(const QString& section, const QString& key, const QString& value)
{
    QSettings settings{QLatin1String(kOrganization), QLatin1String(kApplication)};
    settings.setValue(fullKey(section, key), value);
    settings.sync();
}

} // namespace Profile
