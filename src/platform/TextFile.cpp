#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <algorithm>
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

} // namespace

CTextFile::CTextFile() = default;

CTextFile::~CTextFile()
{
    Close();
}

bool CTextFile::Open(const QString& path, Mode mode)
{
    Close();
    m_memory.clear();
    m_mode = mode;
    m_bWriteFailed = false;
    m_strError.clear();
    m_strTarget.clear();
    m_bKeepPermissions = false;
    if (mode != Replace) {
        auto file = std::make_unique<QFile>(path);
        const QIODevice::OpenMode flags = mode == Append ? QIODevice::WriteOnly | QIODevice::Append
                                                         : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!file->open(flags)) {
            m_strError = file->errorString();
            return false;
        }
        m_file = std::move(file);
        return true;
    }

    // A symbolic link stays a link: the file it points to is the one replaced.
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

    // Created with the old file's permission bits, so that nobody else can read it meanwhile.
    const QString folder = info.absolutePath();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString temporary = QStringLiteral("%1/.%2.%3.tmp")
                                      .arg(folder, info.fileName())
                                      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        auto file = std::make_unique<QFile>(temporary);
        const QIODevice::OpenMode flags = QIODevice::WriteOnly | QIODevice::NewOnly;
        if (m_bKeepPermissions ? file->open(flags, m_permissions) : file->open(flags)) {
            m_file = std::move(file);
            m_strTarget = info.absoluteFilePath();
            return true;
        }
        m_strError = file->errorString();
        if (!QFileInfo::exists(temporary))
            break; // not a clash of names: the folder refuses
    }
    return false;
}

void CTextFile::OpenInMemory()
{
    Close();
    m_memory.clear();
    m_mode = Truncate;
    m_bWriteFailed = false;
    m_bInMemory = true;
}

QString CTextFile::ErrorString() const
{
    if (!m_strError.isEmpty() || !m_file)
        return m_strError;
    return m_file->errorString();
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
    if (!IsOpen())
        return;
    // A short write (a full disk stops a write part way without an error) counts as failed,
    // so that Commit() never puts an incomplete file in place of the target.
    const auto put = [this](const char* data, qsizetype length) {
        if (m_file->write(data, length) != length && !m_bWriteFailed) {
            m_bWriteFailed = true;
            m_strError = m_file->errorString();
        }
    };
    const char* start = text.data();
    const char* const end = start + text.size();
    if (m_bInMemory) {
        // Most texts are one line or part of one: appended whole, the CR before a final LF.
        const char* const firstBreak = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        if (!firstBreak) {
            m_memory.append(start, end - start);
            return;
        }
        if (firstBreak == end - 1) {
            const qsizetype at = m_memory.size();
            m_memory.resize(at + text.size() + 1);
            char* const out = m_memory.data() + at;
            std::memcpy(out, start, size_t(text.size() - 1));
            out[text.size() - 1] = '\r';
            out[text.size()] = '\n';
            return;
        }
        // Room for the text and a CR per line break, then one copy per line.
        qsizetype breaks = 0;
        for (const char* p = start; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))); ++p)
            ++breaks;
        qsizetype at = m_memory.size();
        m_memory.resize(at + text.size() + breaks);
        char* out = m_memory.data();
        while (start < end) {
            const char* lineEnd = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
            const char* const chunkEnd = lineEnd ? lineEnd : end;
            std::memcpy(out + at, start, size_t(chunkEnd - start));
            at += chunkEnd - start;
            if (!lineEnd)
                break;
            out[at++] = '\r';
            out[at++] = '\n';
            start = lineEnd + 1;
        }
        return;
    }
    while (start < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        if (!lineEnd) {
            put(start, end - start);
            break;
        }
        put(start, lineEnd - start);
        put("\r\n", 2);
        start = lineEnd + 1;
    }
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
    if (m_bInMemory)
        return true;
    if (!m_file)
        return false;
    if (!m_file->flush() && !m_bWriteFailed) {
        m_bWriteFailed = true;
        m_strError = m_file->errorString();
    }
    return !m_bWriteFailed;
}

// Replace mode: the temporary file complete, on disk, with its permission bits, and closed.
bool CTextFile::Finish()
{
    bool ok = Flush();
#ifdef Q_OS_UNIX
    if (ok && ::fsync(m_file->handle()) != 0) {
        ok = false;
        m_strError = QString::fromLocal8Bit(std::strerror(errno));
    }
#endif
    // Exactly the old bits, whatever the process's umask took away at creation.
    if (ok && m_bKeepPermissions && !m_file->setPermissions(m_permissions)) {
        ok = false;
        m_strError = m_file->errorString();
    }
    m_file->close();
    if (ok && m_file->error() != QFileDevice::NoError) {
        ok = false;
        m_strError = m_file->errorString();
    }
    if (!ok)
        m_bWriteFailed = true;
    return ok;
}

void CTextFile::Discard()
{
    if (!m_file)
        return;
    m_file->close();
    if (m_mode == Replace)
        m_file->remove();
    m_file.reset();
}

bool CTextFile::Commit()
{
    if (m_bInMemory) {
        m_bInMemory = false;
        return true;
    }
    if (!m_file)
        return false;
    if (m_mode == Replace)
        return CommitAll({this}) < 0;
    const bool ok = Flush();
    m_file->close();
    m_file.reset();
    return ok;
}

int CTextFile::CommitAll(std::initializer_list<CTextFile*> files)
{
    // Texts kept in memory have nothing to replace; a pair is either in memory or on disk.
    if (std::all_of(files.begin(), files.end(), [](const CTextFile* file) { return file->m_bInMemory; })) {
        for (CTextFile* file : files)
            file->m_bInMemory = false;
        return -1;
    }
    const auto discardAll = [&files] {
        for (CTextFile* file : files)
            file->Discard();
    };
    int index = 0;
    for (CTextFile* file : files) {
        if (!file->m_file || file->m_mode != Replace || !file->Finish()) {
            discardAll();
            return index;
        }
        ++index;
    }

    struct Step {
        std::filesystem::path temporary;
        std::filesystem::path target;
        std::filesystem::path backup; // the old content while later files are not in place yet
        bool existed = false;
    };
    std::vector<Step> steps;
    std::error_code error;
    const auto removeBackups = [&steps] {
        for (const Step& step : steps) {
            std::error_code ignored;
            if (!step.backup.empty())
                std::filesystem::remove(step.backup, ignored);
        }
    };
    index = 0;
    for (CTextFile* file : files) {
        Step step;
        step.temporary = fsPath(file->m_file->fileName());
        step.target = fsPath(file->m_strTarget);
        step.existed = std::filesystem::exists(step.target, error);
        const bool last = index + 1 == int(files.size());
        if (step.existed && !last) {
            step.backup = step.temporary;
            step.backup += ".old";
            // A second name for the old file costs no room; a copy where links are not known.
            std::filesystem::create_hard_link(step.target, step.backup, error);
            if (error)
                std::filesystem::copy_file(step.target, step.backup, error);
            if (error) {
                file->m_strError = errorText(error);
                removeBackups();
                discardAll();
                return index;
            }
        }
        steps.push_back(step);
        ++index;
    }

    for (size_t i = 0; i < steps.size(); ++i) {
        std::filesystem::rename(steps[i].temporary, steps[i].target, error);
        if (!error)
            continue;
        (files.begin()[i])->m_strError = errorText(error);
        // Put back what was replaced already.
        for (size_t j = 0; j < i; ++j) {
            std::error_code ignored;
            if (steps[j].existed)
                std::filesystem::rename(steps[j].backup, steps[j].target, ignored);
            else
                std::filesystem::remove(steps[j].target, ignored);
        }
        removeBackups();
        for (size_t j = i; j < steps.size(); ++j)
            (files.begin()[j])->Discard();
        for (size_t j = 0; j < i; ++j)
            (files.begin()[j])->m_file.reset();
        return int(i);
    }
    removeBackups();
    for (CTextFile* file : files)
        file->m_file.reset();
    return -1;
}

void CTextFile::Close()
{
    m_bInMemory = false;
    if (!m_file)
        return;
    if (m_mode == Replace) {
        Discard();
        return;
    }
    Flush();
    m_file->close();
    m_file.reset();
}
