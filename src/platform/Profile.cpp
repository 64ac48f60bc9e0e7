/*
 * Each call opens its own QSettings on the application's key and drops it on return, so no state
 * is kept here between calls.
 */
#include "platform/Profile.h"

#include <QSettings>

namespace Profile {
namespace {
QString fullKey(const QString& section, const QString& key)
{
    // "Ports" and "COM3" give "Ports/COM3"; an empty section adds no slash.
    return section.isEmpty() ? key : section + QLatin1Char('/') + key;
}
} // namespace

QString GetString(const QString& section, const QString& key, const QString& defaultValue)
{
    QSettings settings{QLatin1String(kOrganization), QLatin1String(kApplication)};
    return settings.value(fullKey(section, key), defaultValue).toString();
}

QStringList GetStrings(const QString& section, const QStringList& keys)
{
    QSettings settings{QLatin1String(kOrganization), QLatin1String(kApplication)};
    QStringList values;
    // Unset keys still add an empty text, so values[i] belongs to keys[i].
    for (const QString& key : keys)
        values << settings.value(fullKey(section, key)).toString();
    return values;
}

void WriteString(const QString& section, const QString& key, const QString& value)
{
    QSettings settings{QLatin1String(kOrganization), QLatin1String(kApplication)};
    settings.setValue(fullKey(section, key), value);
    settings.sync();
}

} // namespace Profile
