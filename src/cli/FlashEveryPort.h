#pragma once

#include "cli/CliOptions.h"

#include "download/DownloadThread.h"

#include <QList>

namespace Cli {

// torquell-cli flash on several ports: every board at once, each with its own download worker
// on its own port, all reporting to this thread's event loop; one line per port, then the
// summary table. `common` is the settings every board shares; returns the highest of the
// boards' exit codes (FlashExit.h).
int FlashEveryPort(const CDownloadThread::Settings& common, const QList<PortChoice>& ports);

} // namespace Cli
