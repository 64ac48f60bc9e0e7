#include "files/FileReplace.h"

#include "files/TextFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr QFileDevice::Permissions kModeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kWriteBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup
    | QFileDevice::WriteOther;

} // namespace

namespace FileReplace {

std::filesystem::path FsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), size_t(bytes.size())));
#endif
}

QString ErrorText(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

qint64 ProcessId()
{
#ifdef Q_OS_UNIX
    return qint64(::getpid());
#else
    return QCoreApplication::applicationPid();
#endif
}

QString SideName(const QString& folder, const QString& name, const char* kind)
{
    return QStringLiteral("%1/.%2.tq%3-%4.%5")
        .arg(folder, name)
        .arg(ProcessId())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(QLatin1String(kind));
}

std::error_code Rename(const QString& from, const QString& to)
{
    std::error_code failure;
    std::filesystem::rename(FsPath(from), FsPath(to), failure);
    return failure;
}

void Remove(const QString& path)
{
    std::error_code ignored;
    if (!path.isEmpty())
        std::filesystem::remove(FsPath(path), ignored);
}

void SyncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

} // namespace FileReplace

bool CTextFile::OpenReplacing(const QString& path)
{
    // A symbolic link stays a link: the file it points to is the one replaced. A link that leads
    // only to another link is refused (QSaveFile would make a file at the end of the chain).
    QString target = path;
    const QFileInfo given(path);
    if (given.isSymLink()) {
        const QString resolved = given.canonicalFilePath();
        target = resolved.isEmpty() ? given.symLinkTarget() : resolved;
        if (QFileInfo(target).isSymLink()) {
            m_strError = QStringLiteral("The symbolic link leads nowhere.");
            return false;
        }
    }
    const QFileInfo info(target);
    if (info.exists()) {
        if (info.isDir()) {
            m_strError = QStringLiteral("It is a folder.");
            return false;
        }
        if (!info.isFile()) {
            // Never put a file in place of a device or a pipe.
            m_strError = QStringLiteral("It is not a regular file.");
            return false;
        }
        m_permissions = info.permissions() & kModeBits;
        // Read-only for everyone counts also for an administrator, as the read-only attribute
        // does on Windows.
        if (!info.isWritable() || !(m_permissions & kWriteBits)) {
            m_strError = QStringLiteral("It is read-only.");
            return false;
        }
        m_bKeepPermissions = true;
    }
    // The new content goes to a file of our own beside the target (never into the target: a
    // failure part way would lose the old content), named so that a later run can finish or
    // remove it when this one is killed.
    std::unique_ptr<QFile> file;
    for (int attempt = 0; attempt < 8; ++attempt) {
        file = std::make_unique<QFile>(FileReplace::SideName(info.absolutePath(), info.fileName(), "new"));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        if (QFileInfo::exists(file->fileName()))
            continue;
        m_strError = file->errorString();
        return false;
    }
    if (!file->isOpen()) {
        m_strError = file->errorString();
        return false;
    }
    m_strTarget = info.absoluteFilePath();
    m_strNewName = file->fileName();
    m_saveFile = file.get();
    m_file = std::move(file);
    m_device = m_file.get();
    return true;
}

// Replace mode: the new file complete, on disk and with its permission bits, not yet in place.
bool CTextFile::Finish()
{
    if (!m_saveFile)
        return false;
    Flush();
#ifdef Q_OS_UNIX
    if (!m_bWriteFailed && ::fsync(m_saveFile->handle()) != 0)
        Fail(QString::fromLocal8Bit(std::strerror(errno)));
#endif
    // Exactly the old bits, whatever the process's umask took away at creation.
    if (!m_bWriteFailed && m_bKeepPermissions && !m_saveFile->setPermissions(m_permissions))
        Fail(m_saveFile->errorString());
    return !m_bWriteFailed;
}
