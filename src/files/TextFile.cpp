#include "files/TextFile.h"

#include "files/FileReplace.h"

#include <QFile>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// What the device gets at once, unless flushed earlier.
constexpr qsizetype kBlockSize = 64 * 1024;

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

void CTextFile::Close()
{
    if (m_device && !m_saveFile)
        Flush();
    m_pending.clear();
    // A new file that did not take its target's place goes.
    m_saveFile = nullptr;
    m_file.reset();
    FileReplace::Remove(m_strNewName);
    m_strNewName.clear();
    m_strTarget.clear();
    if (m_memory.isOpen())
        m_memory.close();
    m_device = nullptr;
}
