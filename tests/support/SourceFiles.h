#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// A file kept with the tests' sources (a parameter file a test reads, a golden output), by its
// path under tests/, as its bytes stand.
inline QByteArray ReadTestFixture(const QString& pathUnderTests)
{
    QFile file(QStringLiteral(TORQUELL_SOURCE_DIR "/tests/") + pathUnderTests);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no fixture tests/" << pathUnderTests.toStdString();
        return QByteArray();
    }
    return file.readAll();
}
