#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <string>

// The generated files for the defaults, written by hand and kept with LF line breaks; the
// generator writes CR LF.
inline QByteArray GoldenFile(const char* name)
{
    QFile file(QStringLiteral(TORQUELL_SOURCE_DIR "/tests/codegen/golden/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing golden file>");
    return file.readAll().replace("\n", "\r\n");
}

inline QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The first line where two texts differ, with its number, or an empty text when they are
// the same: readable failures for files of a few hundred lines.
inline std::string FirstDifference(const QByteArray& actual, const QByteArray& expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i) {
        const QByteArray left = i < a.size() ? a[i] : QByteArray("<end of file>");
        const QByteArray right = i < e.size() ? e[i] : QByteArray("<end of file>");
        if (left != right)
            return "line " + std::to_string(i + 1) + ":\n  actual:   " + left.toStdString()
                + "\n  expected: " + right.toStdString();
    }
    return std::string();
}
