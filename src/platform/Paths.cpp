#include "platform/Paths.h"

#include "platform/Profile.h"

#include <QDir>
#include <QRegularExpression>

namespace Paths {

QString NativePath(const QString& stored)
{
#ifdef Q_OS_WIN
    return stored;
#else
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()) {
        QString rest = path.mid(2);
        if (!rest.startsWith(QLatin1Char('/')))
            rest.prepend(QLatin1Char('/'));
        path = QDir::homePath() + rest;
    }
    return path;
#endif
}

QString ResolveComPort(int number)
{
    const QString name = QStringLiteral("COM%1").arg(number);
    const QString configured = Profile::GetString(QStringLiteral("Ports"), name);
    if (!configured.isEmpty())
        return configured;
#ifdef Q_OS_WIN
    return name;
#else
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

QString ResolvePortName(const QString& nameOrDevice)
{
    static const QRegularExpression com(QStringLiteral("^(?:COM)?(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(nameOrDevice);
    if (match.hasMatch())
        return ResolveComPort(match.captured(1).toInt());
    return nameOrDevice;
}

} // namespace Paths
