/*
 * Wraps two build-time macros, which must expand to string literals, as QStrings and joins them in
 * Line.
 */
#include "platform/Version.h"

#include "platform/BuildInfo.h"

namespace Version {

QString Number()
{
    return QStringLiteral(TORQUELL_VERSION);
}

QString Commit()
{
    return QStringLiteral(TORQUELL_COMMIT);
}

QString Line(const QString& program)
{
    return QStringLiteral("%1 %2 (commit %3)").arg(program, Number(), Commit());
}

} // namespace Version
