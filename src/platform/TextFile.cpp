#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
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

// The old content of a target, under a second name beside it, while the files of a group
// replace theirs: it goes back when a later file fails.
struct OldContent {
    std::filesystem::path target;
    std::filesystem::path kept; // empty: nothing to put back but the absence of the target
};

bool keepOld(const QString& target, OldContent& old, QString& error)
{
    old.target = fsPath(target);
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink())
        return true;
    std::error_code failure;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.%3.old")
                                 .arg(info.absolutePath(), info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        old.kept = fsPath(name);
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
    auto file = std::make_unique<QSaveFile>(info.absoluteFilePath());
    // Writing into the target itself would lose the old content to a failure part way.
    file->setDirectWriteFallback(false);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_strError = file->errorString();
        return false;
    }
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

// Every change to the targets of a group happens here, in this order: the old content of each
// target but the last is kept under a second name, each new file takes its target's place, then
// the kept contents go. A failure puts back the targets already replaced.
int CTextFile::ReplaceTogether(std::span<CTextFile* const> files)
{
    std::vector<OldContent> old(files.size());
    int failed = -1;
    for (size_t i = 0; i + 1 < files.size() && failed < 0; ++i) {
        QString reason;
        if (!keepOld(files[i]->m_saveFile->fileName(), old[i], reason)) {
            files[i]->Fail(reason);
            failed = int(i);
        }
    }
    for (size_t i = 0; i < files.size() && failed < 0; ++i) {
        CTextFile& file = *files[i];
        if (file.m_saveFile->commit())
            continue;
        file.Fail(file.m_saveFile->errorString());
        failed = int(i);
        for (size_t j = 0; j < i; ++j)
            putBack(old[j]);
    }
    for (OldContent& content : old)
        drop(content);
    // Files not committed are discarded here.
    for (CTextFile* file : files)
        file->Close();
    return failed;
}

void CTextFile::Close()
{
    if (m_device && !m_saveFile)
        Flush();
    m_pending.clear();
    // A QSaveFile that was not committed removes its new file.
    m_saveFile = nullptr;
    m_file.reset();
    if (m_memory.isOpen())
        m_memory.close();
    m_device = nullptr;
}
