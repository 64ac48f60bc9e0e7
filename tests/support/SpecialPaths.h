#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

#include <sys/stat.h>

// Paths that are no parameter file although they can be named as one, each with the reason a
// load gives for refusing it. Made in `folder`; every one must be refused at once (a pipe
// without a writer, a device that never ends, a file larger than any parameter file).
struct SpecialPath {
    const char* what;
    QString path;
    QString reason;
};

inline std::vector<SpecialPath> MakeSpecialPaths(const QString& folder)
{
    const QDir dir(folder);
    dir.mkpath(QStringLiteral("."));
    const QString fifo = dir.filePath(QStringLiteral("pipe.parameters"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0644);
    const QString huge = dir.filePath(QStringLiteral("huge.parameters"));
    {
        QFile file(huge); // sparse: costs no room
        if (file.open(QIODevice::WriteOnly))
            file.resize(64 * 1024 * 1024 + 1);
    }
    const QString dangling = dir.filePath(QStringLiteral("dangling.parameters"));
    QFile::link(dir.filePath(QStringLiteral("nothing-here.parameters")), dangling);
    const QString loop = dir.filePath(QStringLiteral("loop.parameters"));
    QFile::link(dir.filePath(QStringLiteral("loop2.parameters")), loop);
    QFile::link(loop, dir.filePath(QStringLiteral("loop2.parameters")));
    const QString folderPath = dir.filePath(QStringLiteral("folder.parameters"));
    dir.mkpath(folderPath);
    return {
        {"a named pipe", fifo, QStringLiteral("It is a named pipe, not a regular file.")},
        {"a folder", folderPath, QStringLiteral("It is a folder, not a file.")},
        {"/dev/zero", QStringLiteral("/dev/zero"), QStringLiteral("It is a device, not a regular file.")},
        {"a file over 64 MB", huge, QStringLiteral("It is larger than 64 MB, more than such a file ever holds.")},
        {"a link to nothing", dangling, QStringLiteral("It is a symbolic link to a file that does not exist.")},
        {"a loop of links", loop, QStringLiteral("Its symbolic links lead round in a loop.")},
        {"a missing file", dir.filePath(QStringLiteral("missing.parameters")), QStringLiteral("No such file or directory.")},
    };
}
