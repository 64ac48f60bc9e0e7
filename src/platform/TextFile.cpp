#include "platform/TextFile.h"

#include "platform/Message.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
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

// Whether the program that made a side file may still be writing it.
bool ownerRuns(qint64 pid)
{
    if (pid == processId())
        return true;
#ifdef Q_OS_UNIX
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
#ifdef Q_OS_LINUX
    // A killed process nobody has reaped yet still answers, but writes nothing more.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        if (end >= 0 && end + 2 < line.size() && (line[end + 2] == 'Z' || line[end + 2] == 'X'))
            return false;
    }
#endif
    return true;
#else
    return false;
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

namespace {

// A replace of files that belong together, written down before the first rename: each file's
// target, its new file and the old content kept, one percent-encoded path a line. A journal
// without its last line "end" was cut short before any rename began; one that ends in
// "undo" had a failure whose targets were being put back.
QByteArray journalLine(const QString& path)
{
    return QUrl::toPercentEncoding(path, "/") + '\n';
}

struct JournalEntry {
    QString target;
    QString newFile;
    QString kept; // empty: the target did not exist
};

bool writeJournal(const QString& path, const std::vector<JournalEntry>& entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray text = "torquell replace\n";
    for (const JournalEntry& entry : entries)
        text += journalLine(entry.target) + journalLine(entry.newFile) + journalLine(entry.kept);
    text += "end\n";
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

bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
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

QString namesOf(const std::vector<JournalEntry>& entries)
{
    QStringList names;
    for (const JournalEntry& entry : entries)
        names << QDir::toNativeSeparators(entry.target);
    return names.join(QStringLiteral(", "));
}

// Sets right what a journal of a killed run says; returns what the user is told.
QString recoverJournal(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    std::vector<JournalEntry> entries;
    const bool complete = lines.size() >= 2 && lines.value(0) == "torquell replace" && lines.contains("end");
    const bool undo = lines.contains("undo");
    for (qsizetype i = 1; i + 2 < lines.size() && lines[i] != "end"; i += 3)
        entries.push_back({QUrl::fromPercentEncoding(lines[i]), QUrl::fromPercentEncoding(lines[i + 1]),
                           QUrl::fromPercentEncoding(lines[i + 2])});
    QString told;
    if (complete && !undo) {
        // The renames had begun: every new file still waiting takes its target's place, so the
        // targets all hold their new content.
        for (const JournalEntry& entry : entries)
            if (exists(entry.newFile))
                renameFile(entry.newFile, entry.target);
        told = QStringLiteral("A replace of %1 was cut off (the program was stopped); it has been completed: "
                              "all hold their new content.")
                   .arg(namesOf(entries));
    } else {
        // Not begun, or a failure was being undone: every target gets its old content back.
        for (const JournalEntry& entry : entries) {
            if (!complete)
                continue; // no rename had begun: the targets are as they were
            if (!entry.kept.isEmpty() && exists(entry.kept))
                renameFile(entry.kept, entry.target);
            else if (entry.kept.isEmpty() && !exists(entry.newFile))
                removeFile(entry.target); // it did not exist before
        }
        told = QStringLiteral("A replace of %1 was cut off (the program was stopped); it has been undone: "
                              "all hold what they held before.")
                   .arg(namesOf(entries));
    }
    // Only files of ours: a journal cut short may end in part of a name.
    const auto ours = [](const QString& path) { return sideNamePattern().match(QFileInfo(path).fileName()).hasMatch(); };
    for (const JournalEntry& entry : entries) {
        if (ours(entry.newFile))
            removeFile(entry.newFile);
        if (ours(entry.kept))
            removeFile(entry.kept);
    }
    syncFolder(folderOf(path));
    removeFile(path);
    syncFolder(folderOf(path));
    return entries.empty() ? QString() : told;
}

} // namespace

// Every change to the targets of a group happens here, in this order: the old content of each
// target but the last is kept under a second name, the group's journal is written (more than
// one file), each new file takes its target's place, the folders are synced, then the journal
// and the kept contents go. A failure puts back the targets already replaced; a kill is set
// right by the next Recover in the folder.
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
    QString journal;
    if (files.size() > 1 && failed < 0) {
        std::vector<JournalEntry> entries;
        for (size_t i = 0; i < files.size(); ++i)
            entries.push_back({files[i]->m_strTarget, files[i]->m_strNewName, old[i].kept.empty() ? QString() : old[i].keptName});
        journal = sideName(folderOf(files[0]->m_strTarget), kJournalName, "journal");
        if (!writeJournal(journal, entries)) {
            files[0]->Fail(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(journal)));
            removeFile(journal);
            journal.clear();
            failed = 0;
        } else {
            syncFolder(folderOf(journal));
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
    QStringList folders;
    for (CTextFile* file : files)
        if (!folders.contains(folderOf(file->m_strTarget)))
            folders << folderOf(file->m_strTarget);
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

QStringList CTextFile::Recover(const QString& folder)
{
    QStringList told;
    if (folder.isEmpty())
        return told;
    const QDir dir(folder);
    if (!dir.exists())
        return told;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList leftovers;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = sideNamePattern().match(name);
        if (!match.hasMatch() || ownerRuns(match.captured(2).toLongLong()))
            continue;
        if (match.captured(3) == QLatin1String("journal") && match.captured(1) == kJournalName) {
            const QString text = recoverJournal(dir.filePath(name));
            if (!text.isEmpty())
                told << text;
        } else {
            leftovers << dir.filePath(name);
        }
    }
    // What killed runs left beside their targets, and the journals set right took with them.
    for (const QString& path : leftovers)
        removeFile(path);
    if (!leftovers.isEmpty())
        syncFolder(folder);
    return told;
}

void CTextFile::RecoverAndTell(const QString& folder)
{
    for (const QString& text : Recover(folder))
        Msg::Show(text, QStringLiteral("Torquell"), Msg::Ok | Msg::IconInformation);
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
