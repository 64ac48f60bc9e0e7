#pragma once

#include <QString>
#include <QStringList>

// The per-user profile of the application: QSettings("Aldrevo", "Torquell"), which is the
// registry key HKEY_CURRENT_USER\Software\Aldrevo\Torquell on Windows and
// ~/.config/Aldrevo/Torquell.conf on Linux. Tests point XDG_CONFIG_HOME at a temporary folder.
namespace Profile {

inline constexpr const char* kOrganization = "Aldrevo";
inline constexpr const char* kApplication = "Torquell";
inline constexpr const char* kLastFilename = "Last Filename";

// An empty section addresses a value stored directly in the application's key.
QString GetString(const QString& section, const QString& key, const QString& defaultValue = QString());
void WriteString(const QString& section, const QString& key, const QString& value);
// Several values of one section read at once (an empty text for each that is not set).
QStringList GetStrings(const QString& section, const QStringList& keys);

} // namespace Profile
