#pragma once

#include <functional>

// ReloadFirmware runs the firmware download through this hook while the link port is closed.
// The sheet installs the Download dialog here for the time of its "Reload T452" command (the
// core knows no windows); with nothing installed no download runs, and the rest of
// ReloadFirmware (pending flags, closing and reopening the port) still happens.
namespace FirmwareDownloadHook {

void Install(std::function<void()> runDownload);
void Run();

} // namespace FirmwareDownloadHook
