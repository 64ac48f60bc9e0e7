// What a replace killed part way left in a folder, set right: journals are trusted only after
// the checks below (the user's own private regular file, one name, small, of a run that no
// longer runs, held with a lock), then read by ReplaceJournal::Read and acted on; the side files
// of killed runs go.
#include "files/FileReplace.h"
#include "files/ReplaceJournal.h"
#include "files/TextFile.h"

#include "platform/Message.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <limits>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

#ifndef Q_OS_UNIX
// Where no process can be asked whether it still runs, a side file is taken for a killed run's
// only once it has not changed for this long: no replace of ours takes a fraction of it.
constexpr qint64 kSideFileAgeSeconds = 60 * 60;
#endif

// Whether the program that made the side file at `path` may still be writing it.
bool ownerMayRun(qint64 pid, const QString& path)
{
    if (pid == FileReplace::ProcessId())
        return true;
#ifdef Q_OS_UNIX
    Q_UNUSED(path);
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
#ifdef Q_OS_LINUX
    // A killed process nobody has reaped yet still answers, but writes nothing more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.read(4096);
        const qsizetype end = line.lastIndexOf(')');
        if (end >= 0 && end + 2 < line.size() && (line[end + 2] == 'Z' || line[end + 2] == 'X'))
            return false;
    }
#endif
    return true;
#else
    const QDateTime changed = QFileInfo(path).lastModified();
    return !changed.isValid() || changed.secsTo(QDateTime::currentDateTime()) < kSideFileAgeSeconds;
#endif
}

// The user's own files only: a regular file (not a link), owned by the user running the
// program. What another user put in a shared folder is never renamed or removed.
enum class Found { Missing, Own, Foreign };

Found lookAt(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? Found::Missing : Found::Foreign;
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() ? Found::Own : Found::Foreign;
#else
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return Found::Missing;
    return info.isFile() && !info.isSymLink() ? Found::Own : Found::Foreign;
#endif
}

void removeOwn(const QString& path)
{
    if (!path.isEmpty() && lookAt(path) == Found::Own)
        FileReplace::Remove(path);
}

// A journal opened for recovery: read only when it can be one of ours, and held (locked) so
// that two runs never set the same one right.
class COpenJournal final {
public:
    COpenJournal() = default;
    ~COpenJournal()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    COpenJournal(const COpenJournal&) = delete;
    COpenJournal& operator=(const COpenJournal&) = delete;

    // False with `reason` empty: it went meanwhile, or another run is at it.
    bool Open(const QString& path, QByteArray& bytes, QString& reason)
    {
#ifdef Q_OS_UNIX
        const QByteArray native = QFile::encodeName(path);
        // Looked at before it is opened (a pipe would wait, a device may act), opened without
        // following a link, and looked at again once open.
        struct stat before {};
        if (::lstat(native.constData(), &before) != 0)
            return false;
        if (!(reason = untrusted(before)).isEmpty())
            return false;
        m_fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat now {};
        if (m_fd < 0 || ::fstat(m_fd, &now) != 0 || now.st_dev != before.st_dev || now.st_ino != before.st_ino)
            return false;
        if (!(reason = untrusted(now)).isEmpty())
            return false;
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            return false;
        // Still the file under that name: another run may have set it right and removed it.
        struct stat named {};
        if (::lstat(native.constData(), &named) != 0 || named.st_ino != now.st_ino || named.st_dev != now.st_dev)
            return false;
        bytes.resize(qsizetype(ReplaceJournal::kMaxSize) + 1);
        qsizetype used = 0;
        while (used < bytes.size()) {
            const ssize_t got = ::read(m_fd, bytes.data() + used, size_t(bytes.size() - used));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                reason = QStringLiteral("it cannot be read: %1").arg(qt_error_string(errno));
                return false;
            }
            if (got == 0)
                break;
            used += got;
        }
        bytes.truncate(used);
        return true;
#else
        if (lookAt(path) != Found::Own) {
            reason = QStringLiteral("it is not a regular file");
            return false;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        bytes = file.read(ReplaceJournal::kMaxSize + 1);
        return true;
#endif
    }

private:
#ifdef Q_OS_UNIX
    static QString untrusted(const struct stat& info)
    {
        if (S_ISLNK(info.st_mode))
            return QStringLiteral("it is a symbolic link");
        if (!S_ISREG(info.st_mode))
            return QStringLiteral("it is not a regular file");
        if (info.st_uid != ::geteuid())
            return QStringLiteral("it belongs to another user");
        if (info.st_mode & (S_IWGRP | S_IWOTH))
            return QStringLiteral("others may write to it");
        if (info.st_nlink != 1)
            return QStringLiteral("it has another name as well");
        if (info.st_size > ReplaceJournal::kMaxSize)
            return QStringLiteral("it is larger than %1 bytes, more than a journal of this program holds").arg(ReplaceJournal::kMaxSize);
        return QString();
    }

    int m_fd = -1;
#endif
};

QString namesOf(const QDir& dir, const std::vector<ReplaceJournal::Entry>& entries)
{
    QStringList names;
    for (const ReplaceJournal::Entry& entry : entries)
        names << QDir::toNativeSeparators(dir.filePath(entry.target));
    return names.join(QStringLiteral(", "));
}

// Does what a trusted journal of a killed run says, in its own folder; returns what the user
// is told.
QString setRight(const QDir& dir, const ReplaceJournal::Decision& decision)
{
    using ReplaceJournal::Verdict;
    const auto in = [&dir](const QString& name) { return name.isEmpty() ? QString() : dir.filePath(name); };
    for (const ReplaceJournal::Entry& entry : decision.entries) {
        const QString target = in(entry.target);
        const QString newFile = in(entry.newFile);
        const QString kept = in(entry.kept);
        if (decision.verdict == Verdict::Complete) {
            // Every new file still waiting takes its target's place: all hold their new content.
            if (lookAt(newFile) == Found::Own)
                FileReplace::Rename(newFile, target);
        } else if (decision.verdict == Verdict::Undo) {
            // Every target gets its old content back.
            if (!kept.isEmpty() && lookAt(kept) == Found::Own)
                FileReplace::Rename(kept, target);
            else if (kept.isEmpty() && lookAt(newFile) == Found::Missing && lookAt(target) == Found::Own)
                FileReplace::Remove(target); // it did not exist before: what is there is the new one
        }
        removeOwn(newFile);
        removeOwn(kept);
    }
    if (decision.entries.empty())
        return QString();
    if (decision.verdict == Verdict::Complete)
        return QStringLiteral("A replace of %1 was cut off (the program was stopped); it has been completed: "
                              "all hold their new content.")
            .arg(namesOf(dir, decision.entries));
    return QStringLiteral("A replace of %1 was cut off (the program was stopped); it has been undone: "
                          "all hold what they held before.")
        .arg(namesOf(dir, decision.entries));
}

// One recovery at a time in this process (the boards of one command write their traces from
// threads of their own), and each journal left alone is named once.
QMutex& recoveryLock()
{
    static QMutex lock;
    return lock;
}

QSet<QString>& journalsLeftAlone()
{
    static QSet<QString> named;
    return named;
}

} // namespace

QStringList CTextFile::Recover(const QString& folder, QStringList* warnings)
{
    QStringList told;
    if (folder.isEmpty())
        return told;
    const QDir dir(folder);
    if (!dir.exists())
        return told;
    const QMutexLocker locked(&recoveryLock());
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Side files are removed only after the journals: a journal left alone keeps the side files
    // of its run (they may hold the only copy of an old content).
    QList<qint64> keptRuns;
    QStringList leftovers;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ReplaceJournal::SideNamePattern().match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(2).toLongLong();
        const QString path = dir.filePath(name);
        if (ownerMayRun(pid, path))
            continue;
        if (match.captured(3) != QLatin1String("journal")) {
            leftovers << path;
            continue;
        }
        if (match.captured(1) != QLatin1String(ReplaceJournal::kName))
            continue; // not a name a replace of ours makes
        QByteArray bytes;
        QString reason;
        COpenJournal journal;
        ReplaceJournal::Decision decision;
        if (journal.Open(path, bytes, reason))
            decision = ReplaceJournal::Read(bytes, pid);
        else if (reason.isEmpty())
            continue; // gone meanwhile, or another run is setting it right
        else
            decision.reason = reason;
        if (decision.verdict == ReplaceJournal::Verdict::Refuse) {
            keptRuns << pid;
            if (warnings && !journalsLeftAlone().contains(path)) {
                journalsLeftAlone().insert(path);
                *warnings << QStringLiteral("The replace journal %1 was left alone: %2. Nothing it names was changed.")
                                 .arg(QDir::toNativeSeparators(path), decision.reason);
            }
            continue;
        }
        const QString text = setRight(dir, decision);
        FileReplace::SyncFolder(folder);
        FileReplace::Remove(path);
        FileReplace::SyncFolder(folder);
        if (!text.isEmpty())
            told << text;
    }
    // What killed runs left beside their targets, and the journals set right took with them.
    bool removed = false;
    for (const QString& path : leftovers) {
        const QRegularExpressionMatch match = ReplaceJournal::SideNamePattern().match(QFileInfo(path).fileName());
        if (keptRuns.contains(match.captured(2).toLongLong()) || lookAt(path) != Found::Own)
            continue;
        FileReplace::Remove(path);
        removed = true;
    }
    if (removed)
        FileReplace::SyncFolder(folder);
    return told;
}

void CTextFile::RecoverAndTell(const QString& folder)
{
    QStringList warnings;
    for (const QString& text : Recover(folder, &warnings))
        Msg::Show(text, QStringLiteral("Torquell"), Msg::Ok | Msg::IconInformation);
    for (const QString& text : warnings)
        Msg::Show(text, QStringLiteral("Torquell"), Msg::Ok | Msg::IconWarning);
}
