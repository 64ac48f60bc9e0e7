#pragma once

#include <QString>
#include <QStringList>

namespace Paths {

// Paths stored in parameter files keep their Windows form ("C:\BLDC\T452\"). When one is
// used on Linux, '\' becomes '/' and a drive prefix "X:" maps to the user's home folder, and so
// does a path from the root of a drive ("\BLDC\", "\") or of a network share. A path that
// begins with '/' is one of this system and stays. On Windows the text is used as it stands.
QString NativePath(const QString& stored);

// COM port numbers go from 1 to this: the communications control holds the number in 16
// signed bits. A number beyond is refused, never cut to another port.
inline constexpr int kMaxComPort = 32767;

enum class PortName {
    Device,     // not "COMn": a device path
    Com,        // "COMn" or "n" with n from 1 to kMaxComPort
    OutOfRange, // "COMn" or "n" with n outside that range
};
// What a port given by name is; for Com, `number` is set.
PortName ParsePortName(const QString& nameOrDevice, int& number);
// "COM<n> is not a port this tool can open: ..." for a number outside 1 .. kMaxComPort.
QString ComPortRangeError(const QString& name);

// "COMn" (or a plain port number) resolved to a device: profile key "Ports/COMn" when set,
// else /dev/ttyS<n-1> on Linux and COMn on Windows. Anything else is taken as a device path;
// a port number outside the range gives an empty text.
QString ResolveComPort(int number);
// The devices of COM1 to COMcount, read from the profile at once.
QStringList ResolveComPorts(int count);
// The device of "COMn" when the profile names none.
QString DefaultComDevice(int number);
QString ResolvePortName(const QString& nameOrDevice);

// The link's traces ("rs232.txt", "debug.txt", "test.txt", "DebugBuffer.txt") go to the current
// folder, unless the program chose another folder for them at start.
void SetTraceFolder(const QString& folder);
QString TracePath(const QString& name);
// The folder itself, as an absolute path.
QString TraceFolder();

// The example parameter files: share/torquell/examples beside the program's bin folder, where
// an installation puts them (the build tree lays them out alike).
QString ExamplesFolder();

// The user's state folder of the program: $XDG_STATE_HOME/torquell, else
// ~/.local/state/torquell (on Windows the local application data folder). Created when
// missing; when that fails, files in it cannot be opened, as with any unwritable folder.
QString StateFolder();

} // namespace Paths
