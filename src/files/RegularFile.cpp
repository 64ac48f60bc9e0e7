#include "files/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString tooLarge(qint64 cap)
{
    return QStringLiteral("It is larger than %1 MB, more than such a file ever holds.").arg(cap / (1024 * 1024));
}

#ifdef Q_OS_UNIX
// Why a path that is there is not a regular file, or an empty text when it is one.
QString notRegular(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("It is a folder, not a file.");
    if (S_ISFIFO(mode))
        return QStringLiteral("It is a named pipe, not a regular file.");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("It is a device, not a regular file.");
    if (S_ISSOCK(mode))
        return QStringLiteral("It is a socket, not a regular file.");
    return QStringLiteral("It is not a regular file.");
}

QString openError(int error, const QByteArray& native)
{
    struct stat link {};
    if (error == ENOENT && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        return QStringLiteral("It is a symbolic link to a file that does not exist.");
    if (error == ELOOP)
        return QStringLiteral("Its symbolic links lead round in a loop.");
    return qt_error_string(error) + QLatin1Char('.');
}
#endif

} // namespace

namespace RegularFile {

#ifdef Q_OS_UNIX
namespace {
// The file open for reading when it is a regular file of at most `cap` bytes, its size in
// `info`; -1 with the reason otherwise.
int openChecked(const QString& path, qint64 cap, struct stat& info, QString& reason)
{
    const QByteArray native = QFile::encodeName(path);
    // Looked at before it is opened (opening a pipe waits, opening a device may act), and again
    // once open, in case it changed between the two.
    if (::stat(native.constData(), &info) != 0) {
        reason = openError(errno, native);
        return -1;
    }
    reason = notRegular(info.st_mode);
    if (reason.isEmpty() && info.st_size > cap)
        reason = tooLarge(cap);
    if (!reason.isEmpty())
        return -1;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = openError(errno, native);
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !(reason = notRegular(info.st_mode)).isEmpty() || info.st_size > cap) {
        if (reason.isEmpty())
            reason = info.st_size > cap ? tooLarge(cap) : qt_error_string(errno) + QLatin1Char('.');
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace
#else
namespace {
QString notAFile(const QString& path, qint64 cap)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("No such file or directory.");
    if (info.isDir())
        return QStringLiteral("It is a folder, not a file.");
    if (!info.isFile())
        return QStringLiteral("It is not a regular file.");
    if (info.size() > cap)
        return tooLarge(cap);
    return QString();
}
} // namespace
#endif

bool Open(const QString& path, qint64 cap, QFile& file, QString& reason)
{
    reason.clear();
#ifdef Q_OS_UNIX
    struct stat info {};
    const int fd = openChecked(path, cap, info, reason);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString() + QLatin1Char('.');
        ::close(fd);
        return false;
    }
    return true;
#else
    reason = notAFile(path, cap);
    if (!reason.isEmpty())
        return false;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString() + QLatin1Char('.');
        return false;
    }
    return true;
#endif
}

bool Read(const QString& path, qint64 cap, QByteArray& content, QString& reason)
{
    content.clear();
    QFile file;
    if (!Open(path, cap, file, reason))
        return false;
#ifdef Q_OS_UNIX
    // Straight from the descriptor (nothing is buffered yet), up to one byte beyond the cap, so
    // that a file that grew meanwhile is noticed.
    const int fd = file.handle();
    content.resize(qsizetype(file.size()) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == content.size()) {
            if (used > cap)
                break;
            content.resize(std::min<qsizetype>(qsizetype(cap) + 1, used * 2 + 4096));
        }
        const ssize_t got = ::read(fd, content.data() + used, size_t(content.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = qt_error_string(errno) + QLatin1Char('.');
            content.clear();
            return false;
        }
        if (got == 0)
            break;
        used += got;
    }
    if (used > cap) {
        reason = tooLarge(cap);
        content.clear();
        return false;
    }
    content.truncate(used);
    return true;
#else
    content = file.read(cap + 1);
    if (file.error() != QFileDevice::NoError || content.size() > cap) {
        reason = content.size() > cap ? tooLarge(cap) : file.errorString() + QLatin1Char('.');
        content.clear();
        return false;
    }
    return true;
#endif
}

} // namespace RegularFile
