#pragma once

// What the tests of files/ share: files made and read back in the test's own folder, and what
// a folder holds, hidden files too.
#include "files/TextFile.h"

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

inline QByteArray readAll(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return QByteArray("<not a file>"); // never wait on a pipe
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QString workPath(const QString& name)
{
    return QDir(TestEnv::WorkDir()).filePath(name);
}

inline void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The permission bits of a file, -1 when it does not exist.
inline int modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Everything in the folder, hidden files too: a temporary file left behind shows here.
inline QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

inline bool replaceWith(const QString& path, const char* text)
{
    CTextFile file;
    if (!file.Open(path, CTextFile::Replace))
        return false;
    file.Printf("%s\n", text);
    return file.Commit();
}
