#pragma once

#include "platform/TextFile.h"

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
