#include "platform/TextFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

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
    if (mode == Replace) {
        auto file = std::make_unique<QSaveFile>(path);
        if (!file->open(QIODevice::WriteOnly))
            return false;
        m_file = std::move(file);
        return true;
    }
    auto file = std::make_unique<QFile>(path);
    const QIODevice::OpenMode flags = mode == Append ? QIODevice::WriteOnly | QIODevice::Append
                                                     : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file->open(flags))
        return false;
    m_file = std::move(file);
    return true;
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
    return m_file ? m_file->errorString() : QString();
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
        if (m_file->write(data, length) != length)
            m_bWriteFailed = true;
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

void CTextFile::Flush()
{
    if (m_file)
        m_file->flush();
}

bool CTextFile::Commit()
{
    if (m_bInMemory) {
        m_bInMemory = false;
        return true;
    }
    if (!m_file)
        return false;
    bool ok = true;
    if (auto* save = dynamic_cast<QSaveFile*>(m_file.get())) {
        if (m_bWriteFailed || !save->flush())
            save->cancelWriting(); // commit() then fails and discards the temporary file
        ok = save->commit();
    } else
        m_file->close();
    m_file.reset();
    return ok;
}

void CTextFile::Close()
{
    m_bInMemory = false;
    if (!m_file)
        return;
    if (auto* save = dynamic_cast<QSaveFile*>(m_file.get()))
        save->cancelWriting();
    else
        m_file->close();
    m_file.reset();
}
