#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Reading a whole file that must be an ordinary file: a named pipe would wait for a writer for
// ever, a device such as /dev/zero never ends, and a huge file would fill the memory.
namespace RegularFile {

// More than any parameter file holds: a full one, with 65,535 ramp points, is about 4 MB.
inline constexpr qint64 kParameterFileCap = 64 * 1024 * 1024;

// Reads the file at `path` (symbolic links followed) when it is a regular file of at most `cap`
// bytes. Anything else returns false at once, without waiting and without reading it, and
// `reason` says why in a sentence ("It is a folder, not a file.").
bool Read(const QString& path, qint64 cap, QByteArray& content, QString& reason);
// Opens it for reading under the same checks, for a reader that takes it a piece at a time.
bool Open(const QString& path, qint64 cap, QFile& file, QString& reason);

} // namespace RegularFile
