#include "files/TextFile.h"

#include "platform/Message.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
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

// What the device gets at once, unless flushed earlier.
constexpr qsizetype kBlockSize = 64 * 1024;

constexpr QFileDevice::Permissions kModeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kWriteBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup
    | QFileDevice::WriteOther;

std::filesystem::path fsPath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), size_t(bytes.size())));
#endif
}

QString errorText(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

// Our files beside a target while it is replaced, named so that a later run knows them and
// their owner: ".NAME.tqPID-RANDOM.new" (the new content), ".NAME.tqPID-RANDOM.old" (the old
// content kept while a group replaces its targets) and ".torquell-replace.tqPID-RANDOM.journal"
// (what a group is about to do).
const QString kJournalName = QStringLiteral("torquell-replace");

qint64 processId()
{
#ifdef Q_OS_UNIX
    return qint64(::getpid());
#else
    return QCoreApplication::applicationPid();
#endif
}

QString sideName(const QString& folder, const QString& name, const char* kind)
{
    return QStringLiteral("%1/.%2.tq%3-%4.%5")
        .arg(folder, name)
        .arg(processId())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(QLatin1String(kind));
}

const QRegularExpression& sideNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.tq(\\d+)-[0-9a-f]{8}\\.(new|old|journal)$"));
    return pattern;
}

#ifndef Q_OS_UNIX
// Where no process can be asked whether it still runs, a side file is taken for a killed run's
// only once it has not changed for this long: no replace of ours takes a fraction of it.
constexpr qint64 kSideFileAgeSeconds = 60 * 60;
#endif

// Whether the program that made the side file at `path` may still be writing it.
bool ownerMayRun(qint64 pid, const QString& path)
{
    if (pid == processId())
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

// The folder's entries on disk, so that the renames in it survive a power cut.
void syncFolder(const QString& folder)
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

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

// The old content of a target, under a second name beside it, while the files of a group
// replace theirs: it goes back when a later file fails.
struct OldContent {
    std::filesystem::path target;
    std::filesystem::path kept; // empty: nothing to put back but the absence of the target
    QString keptName;
};

bool keepOld(const QString& target, OldContent& old, QString& error)
{
    old.target = fsPath(target);
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return true;
    std::error_code failure;
    for (int attempt = 0; attempt < 8; ++attempt) {
        old.keptName = sideName(info.absolutePath(), info.fileName(), "old");
        old.kept = fsPath(old.keptName);
        // A second name for the old file costs no room; a copy where links are not known.
        std::filesystem::create_hard_link(old.target, old.kept, failure);
        if (failure && failure != std::errc::file_exists)
            std::filesystem::copy_file(old.target, old.kept, failure);
        if (!failure)
            return true;
        if (failure != std::errc::file_exists)
            break;
    }
    old.kept.clear();
    error = errorText(failure);
    return false;
}

void putBack(OldContent& old)
{
    std::error_code ignored;
    if (old.kept.empty()) {
        std::filesystem::remove(old.target, ignored);
        return;
    }
    std::filesystem::rename(old.kept, old.target, ignored);
    old.kept.clear();
}

void drop(OldContent& old)
{
    std::error_code ignored;
    if (!old.kept.empty())
        std::filesystem::remove(old.kept, ignored);
    old.kept.clear();
}

} // namespace

CTextFile::CTextFile() = default;

CTextFile::~CTextFile()
{
    Close();
}

void CTextFile::Reset()
{
    Close();
    m_memory.buffer().clear();
    m_bWriteFailed = false;
    m_strError.clear();
    m_bKeepPermissions = false;
}

bool CTextFile::Open(const QString& path, Mode mode)
{
    Reset();
    if (mode == Replace)
        return OpenReplacing(path);
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: the pending block is the buffer.
    const QIODevice::OpenMode flags = QIODevice::WriteOnly | QIODevice::Unbuffered
        | (mode == Append ? QIODevice::Append : QIODevice::Truncate);
    if (!file->open(flags)) {
        m_strError = file->errorString();
        return false;
    }
    m_file = std::move(file);
    m_device = m_file.get();
    return true;
}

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
        file = std::make_unique<QFile>(sideName(info.absolutePath(), info.fileName(), "new"));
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

void CTextFile::OpenInMemory()
{
    Reset();
    m_memory.open(QIODevice::WriteOnly);
    m_device = &m_memory;
}

QString CTextFile::ErrorString() const
{
    if (!m_strError.isEmpty() || !m_device)
        return m_strError;
    return m_device->errorString();
}

void CTextFile::Fail(const QString& reason) const
{
    if (m_bWriteFailed)
        return;
    m_bWriteFailed = true;
    m_strError = reason;
}

void CTextFile::Printf(const char* format, ...)
{
    if (!IsOpen())
        return;
    // Most lines of our files are fixed texts: nothing to format.
    if (!std::strchr(format, '%')) {
        Write(QByteArrayView(format, qsizetype(std::strlen(format))));
        return;
    }
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(length) < sizeof small) {
        va_end(again);
        Write(QByteArrayView(small, length));
        return;
    }
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, again);
    va_end(again);
    Write(QByteArrayView(large.data(), length));
}

void CTextFile::Write(QByteArrayView text)
{
    if (!m_device || text.isEmpty())
        return;
    // Into the pending block with a CR before every LF; the device gets whole blocks, so that
    // a line costs no call through the device.
    const char* start = text.data();
    const char* const end = start + text.size();
    const auto nextBreak = [end](const char* from) {
        return from < end ? static_cast<const char*>(std::memchr(from, '\n', size_t(end - from))) : nullptr;
    };
    const char* lineEnd = nextBreak(start);
    qsizetype breaks = 0;
    for (const char* p = lineEnd; p; p = nextBreak(p + 1))
        ++breaks;
    qsizetype at = m_pending.size();
    m_pending.resize(at + text.size() + breaks);
    char* const out = m_pending.data();
    for (;;) {
        const char* const chunkEnd = lineEnd ? lineEnd : end;
        std::memcpy(out + at, start, size_t(chunkEnd - start));
        at += chunkEnd - start;
        if (!lineEnd)
            break;
        out[at++] = '\r';
        out[at++] = '\n';
        start = lineEnd + 1;
        lineEnd = nextBreak(start);
    }
    if (m_pending.size() >= kBlockSize)
        Push();
}

void CTextFile::Push() const
{
    if (!m_device || m_pending.isEmpty())
        return;
    // A short write (a full disk stops a write part way without an error) counts as failed, so
    // that a replace never puts an incomplete file in place of its target.
    if (m_device->write(m_pending.constData(), m_pending.size()) != m_pending.size())
        Fail(m_device->errorString());
    m_pending.resize(0);
}

const QByteArray& CTextFile::Content() const
{
    if (m_device == &m_memory)
        Push();
    return m_memory.data();
}

void CTextFile::AppendHex(QByteArray& text, uint32_t value, int minDigits)
{
    // Right-aligned in a small buffer, padded with zeros to the width, then appended at once.
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[16];
    char* const end = digits + sizeof digits;
    char* first = end;
    do {
        *--first = kDigits[value & 0xfu];
        value >>= 4;
    } while (value != 0);
    const int width = std::clamp(minDigits, 0, int(sizeof digits));
    for (int i = width; i < minDigits; ++i)
        text.append('0');
    while (end - first < width)
        *--first = '0';
    text.append(first, end - first);
}

bool CTextFile::Flush()
{
    if (!m_device)
        return false;
    Push();
    if (m_file && !m_file->flush())
        Fail(m_file->errorString());
    return !m_bWriteFailed;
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

bool CTextFile::Commit()
{
    if (!m_device)
        return false;
    if (m_saveFile)
        return CommitAll({this}) < 0;
    const bool ok = Flush();
    Close();
    return ok;
}

int CTextFile::CommitAll(std::initializer_list<CTextFile*> files)
{
    const std::span<CTextFile* const> group(files.begin(), files.size());
    // Texts kept in memory have nothing to replace; a group is either in memory or on disk.
    if (std::all_of(group.begin(), group.end(), [](const CTextFile* file) { return file->m_device == &file->m_memory; })) {
        for (CTextFile* file : group)
            file->Close();
        return -1;
    }
    // Every new file complete before any target changes.
    for (size_t i = 0; i < group.size(); ++i) {
        if (!group[i]->Finish()) {
            for (CTextFile* file : group)
                file->Close();
            return int(i);
        }
    }
    return ReplaceTogether(group);
}

namespace ReplaceJournal {

namespace {

const QByteArray kHeader = "torquell replace";

QByteArray line(const QString& name)
{
    return QUrl::toPercentEncoding(name) + '\n';
}

// A plain name in the journal's folder, written as we write one; empty when it is anything else.
QString plainName(const QByteArray& encoded, QString& reason)
{
    const QString name = QUrl::fromPercentEncoding(encoded);
    if (QUrl::toPercentEncoding(name) != encoded)
        reason = QStringLiteral("it holds a line that is not a name as this program writes one");
    else if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        reason = QStringLiteral("it names a path (%1), not a file in its own folder").arg(name);
    else if (name == QLatin1String(".") || name == QLatin1String(".."))
        reason = QStringLiteral("it names a folder (%1), not a file").arg(name);
    else
        return name;
    return QString();
}

Decision refuse(const QString& reason)
{
    Decision decision;
    decision.reason = reason;
    return decision;
}

} // namespace

bool IsSideName(const QString& name, const QString& target, qint64 pid, QLatin1StringView kind)
{
    const QString prefix = QStringLiteral(".%1.tq%2-").arg(target).arg(pid);
    if (!name.startsWith(prefix) || name.size() != prefix.size() + 8 + 1 + kind.size())
        return false;
    for (qsizetype i = prefix.size(); i < prefix.size() + 8; ++i) {
        const QChar c = name[i];
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return name[prefix.size() + 8] == QLatin1Char('.') && name.endsWith(kind);
}

Decision Read(QByteArrayView bytes, qint64 pid)
{
    if (bytes.size() > kMaxSize)
        return refuse(QStringLiteral("it is larger than %1 bytes, more than a journal of this program holds").arg(kMaxSize));
    // Written in one go and synced before the first rename: only a power cut leaves one short,
    // and then no rename had begun. The part after the last line end is such a cut.
    QList<QByteArray> lines = QByteArray(bytes.data(), bytes.size()).split('\n');
    const QByteArray rest = lines.takeLast();
    const auto notOurs = [] { return refuse(QStringLiteral("it is not a journal of this program")); };
    if (lines.isEmpty())
        return kHeader.startsWith(rest) ? Decision{Verdict::Forget, {}, QString()} : notOurs();
    if (lines[0] != kHeader)
        return notOurs();
    Decision decision;
    QString reason;
    qsizetype at = 1;
    for (; at + 2 < lines.size() && lines[at] != "end"; at += 3) {
        if (int(decision.entries.size()) == kMaxEntries)
            return refuse(QStringLiteral("it names more files than a replace of this program puts in place"));
        Entry entry;
        entry.target = plainName(lines[at], reason);
        if (!reason.isEmpty() || entry.target.isEmpty())
            return refuse(reason.isEmpty() ? QStringLiteral("it names an empty target") : reason);
        entry.newFile = plainName(lines[at + 1], reason);
        if (!lines[at + 2].isEmpty())
            entry.kept = plainName(lines[at + 2], reason);
        if (!reason.isEmpty())
            return refuse(reason);
        const auto sameTarget = [&](const Entry& other) { return other.target == entry.target; };
        if (sideNamePattern().match(entry.target).hasMatch()
            || std::any_of(decision.entries.begin(), decision.entries.end(), sameTarget))
            return refuse(QStringLiteral("%1 cannot be the target of a replace").arg(entry.target));
        const bool newOk = ReplaceJournal::IsSideName(entry.newFile, entry.target, pid, QLatin1StringView("new"));
        if (!newOk || (!entry.kept.isEmpty() && !ReplaceJournal::IsSideName(entry.kept, entry.target, pid, QLatin1StringView("old"))))
            return refuse(QStringLiteral("it names a file (%1) that a replace of %2 does not make")
                              .arg(newOk ? entry.kept : entry.newFile, entry.target));
        decision.entries.push_back(entry);
    }
    if (at < lines.size() && lines[at] == "end") {
        const qsizetype after = lines.size() - at - 1;
        // The line "undo" is written before anything is put back: even cut short it says so.
        const bool undo = (after == 1 && lines.last() == "undo" && rest.isEmpty())
                          || (after == 0 && !rest.isEmpty() && QByteArray("undo").startsWith(rest));
        if (!undo && (after != 0 || !rest.isEmpty()))
            return refuse(QStringLiteral("it goes on after its end"));
        if (decision.entries.empty())
            return refuse(QStringLiteral("it names no file"));
        decision.verdict = undo ? Verdict::Undo : Verdict::Complete;
        return decision;
    }
    // Cut off before its line "end": nothing had been renamed. What is left must be part of a
    // journal still.
    for (qsizetype i = at; i < lines.size(); ++i)
        if (lines[i] == "end" || lines[i] == "undo")
            return refuse(QStringLiteral("it has its end in the wrong place"));
    decision.verdict = Verdict::Forget;
    return decision;
}

QByteArray Text(const std::vector<Entry>& entries)
{
    QByteArray text = kHeader + '\n';
    for (const Entry& entry : entries)
        text += line(entry.target) + line(entry.newFile) + line(entry.kept);
    return text + "end\n";
}

} // namespace ReplaceJournal

namespace {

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

bool writeJournal(const QString& path, const std::vector<ReplaceJournal::Entry>& entries)
{
    QFile file(path);
    // Private from the start: a journal someone else may write is never trusted.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray text = ReplaceJournal::Text(entries);
    bool written = file.write(text) == text.size() && file.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(file.handle()) == 0;
#endif
    return written;
}

void appendUndo(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        file.write("undo\n");
        file.flush();
#ifdef Q_OS_UNIX
        ::fsync(file.handle());
#endif
    }
}

std::error_code renameFile(const QString& from, const QString& to)
{
    std::error_code failure;
    std::filesystem::rename(fsPath(from), fsPath(to), failure);
    return failure;
}

void removeFile(const QString& path)
{
    std::error_code ignored;
    if (!path.isEmpty())
        std::filesystem::remove(fsPath(path), ignored);
}

void removeOwn(const QString& path)
{
    if (!path.isEmpty() && lookAt(path) == Found::Own)
        removeFile(path);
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
                renameFile(newFile, target);
        } else if (decision.verdict == Verdict::Undo) {
            // Every target gets its old content back.
            if (!kept.isEmpty() && lookAt(kept) == Found::Own)
                renameFile(kept, target);
            else if (kept.isEmpty() && lookAt(newFile) == Found::Missing && lookAt(target) == Found::Own)
                removeFile(target); // it did not exist before: what is there is the new one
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

// Every change to the targets of a group happens here, in this order: the old content of each
// target but the last is kept under a second name, the group's journal is written (more than
// one file in one folder), each new file takes its target's place, the folder is synced, then
// the journal and the kept contents go. A failure puts back the targets already replaced; a
// kill is set right by the next Recover in the folder. Targets in different folders (a link
// leading elsewhere) get no journal, since a journal names files in its own folder only.
int CTextFile::ReplaceTogether(std::span<CTextFile* const> files)
{
    std::vector<OldContent> old(files.size());
    int failed = -1;
    for (size_t i = 0; i + 1 < files.size() && failed < 0; ++i) {
        QString reason;
        if (!keepOld(files[i]->m_strTarget, old[i], reason)) {
            files[i]->Fail(reason);
            failed = int(i);
        }
    }
    // The new files are complete and on disk (Finish): close them before they are renamed.
    for (CTextFile* file : files)
        if (file->m_saveFile)
            file->m_saveFile->close();
    QStringList folders;
    for (CTextFile* file : files)
        if (!folders.contains(folderOf(file->m_strTarget)))
            folders << folderOf(file->m_strTarget);
    QString journal;
    if (files.size() > 1 && folders.size() == 1 && failed < 0) {
        std::vector<ReplaceJournal::Entry> entries;
        const auto name = [](const QString& path) { return path.isEmpty() ? QString() : QFileInfo(path).fileName(); };
        for (size_t i = 0; i < files.size(); ++i)
            entries.push_back({name(files[i]->m_strTarget), name(files[i]->m_strNewName),
                               old[i].kept.empty() ? QString() : name(old[i].keptName)});
        journal = sideName(folders[0], kJournalName, "journal");
        if (!writeJournal(journal, entries)) {
            files[0]->Fail(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(journal)));
            removeFile(journal);
            journal.clear();
            failed = 0;
        } else {
            syncFolder(folders[0]);
        }
    }
    for (size_t i = 0; i < files.size() && failed < 0; ++i) {
        CTextFile& file = *files[i];
        const std::error_code failure = renameFile(file.m_strNewName, file.m_strTarget);
        if (!failure) {
            file.m_strNewName.clear();
            continue;
        }
        file.Fail(errorText(failure));
        failed = int(i);
        if (!journal.isEmpty())
            appendUndo(journal);
        for (size_t j = 0; j < i; ++j)
            putBack(old[j]);
    }
    for (const QString& folder : folders)
        syncFolder(folder);
    if (!journal.isEmpty()) {
        removeFile(journal);
        syncFolder(folderOf(journal));
    }
    for (OldContent& content : old)
        drop(content);
    // New files not renamed are removed here.
    for (CTextFile* file : files)
        file->Close();
    return failed;
}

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
        const QRegularExpressionMatch match = sideNamePattern().match(name);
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
        if (match.captured(1) != kJournalName)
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
        syncFolder(folder);
        removeFile(path);
        syncFolder(folder);
        if (!text.isEmpty())
            told << text;
    }
    // What killed runs left beside their targets, and the journals set right took with them.
    bool removed = false;
    for (const QString& path : leftovers) {
        const QRegularExpressionMatch match = sideNamePattern().match(QFileInfo(path).fileName());
        if (keptRuns.contains(match.captured(2).toLongLong()) || lookAt(path) != Found::Own)
            continue;
        removeFile(path);
        removed = true;
    }
    if (removed)
        syncFolder(folder);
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

void CTextFile::Close()
{
    if (m_device && !m_saveFile)
        Flush();
    m_pending.clear();
    // A new file that did not take its target's place goes.
    m_saveFile = nullptr;
    m_file.reset();
    removeFile(m_strNewName);
    m_strNewName.clear();
    m_strTarget.clear();
    if (m_memory.isOpen())
        m_memory.close();
    m_device = nullptr;
}
