#pragma once

#include <QString>

namespace Paths {

// Paths stored in parameter files keep their Windows form ("C:\BLDC\T452\"). When one is
// used on Linux, '\' becomes '/' and a drive prefix "X:" maps to the user's home folder.
// On Windows the text is used as it stands.
QString NativePath(const QString& stored);

// "COMn" (or a plain port number) resolved to a device: profile key "Ports/COMn" when set,
// else /dev/ttyS<n-1> on Linux and COMn on Windows. Anything else is taken as a device path.
QString ResolveComPort(int number);
// The device of "COMn" when the profile names none.
QString DefaultComDevice(int number);
QString ResolvePortName(const QString& nameOrDevice);

// The link's traces ("rs232.txt", "debug.txt", "test.txt", "DebugBuffer.txt") go to the current
// folder, unless the program chose another folder for them at start.
void SetTraceFolder(const QString& folder);
QString TracePath(const QString& name);

// The example parameter files: share/torquell/examples beside the program's bin folder, where
// an installation puts them (the build tree lays them out alike).
QString ExamplesFolder();

// The user's state folder of the program: $XDG_STATE_HOME/torquell, else
// ~/.local/state/torquell (on Windows the local application data folder). Created when
// missing; when that fails, files in it cannot be opened, as with any unwritable folder.
QString StateFolder();

} // namespace Paths
