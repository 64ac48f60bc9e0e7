#pragma once

#include "files/TextFile.h"

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QFile>

// Bytes that a writer puts into a CTextFile (CR LF line breaks and all), through a real file
// in the test's working folder.
template <typename Writer>
QByteArray CaptureText(Writer&& write)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/capture.txt");
    {
        CTextFile file;
        if (!file.Open(path))
            return QByteArray("<cannot open capture file>");
        write(file);
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read capture file>");
}

// Writes bytes as they stand into a file of the test's working folder and returns its path.
inline QString WriteWorkFile(const QString& name, const QByteArray& content)
{
    const QString path = TestEnv::WorkDir() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

inline QByteArray ReadWorkFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The lines of a file, without their CR LF or LF.
inline QList<QByteArray> ReadWorkFileLines(const QString& path)
{
    QList<QByteArray> lines = ReadWorkFile(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}
