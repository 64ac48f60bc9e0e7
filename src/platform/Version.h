#pragma once

#include <QString>

// What this build is: the project's version and the source commit it was built from, for
// --version and the About box.
namespace Version {

// The project's version, "1.2".
QString Number();
// The short hash of the source commit, with "-dirty" when tracked files had uncommitted
// changes; "unknown" for a build outside a git checkout.
QString Commit();
// One line for --version: "torquell-cli 1.2 (commit 53f7a67c0d1e)".
QString Line(const QString& program);

} // namespace Version
