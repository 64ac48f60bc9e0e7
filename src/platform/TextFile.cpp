#include "platform/TextFile.h"

#include <QFile>
#include <QSaveFile>

#include <cstdarg>
#include <cstdio>
#include <vector>

CTextFile::CTextFile() = default;

CTextFile::~CTextFile()
{
    Close();
}

bool CTextFile::Open(const QString& path, Mode mode)
{
    Close();
    m_mode = mode;
    m_bWriteFailed = false;
    m_strError.clear();
    if (mode == Replace) {
        auto file = std::make_unique<QSaveFile>(path);
        if (!file->open(QIODevice::WriteOnly)) {
            m_strError = file->errorString();
            return false;
        }
        m_file = std::move(file);
        return true;
    }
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

bool CTextFile::IsOpen() const
{
    return m_file != nullptr;
}

QString CTextFile::ErrorString() const
{
    return m_file ? m_file->errorString() : m_strError;
}

void CTextFile::Printf(const char* format, ...)
{
    if (!m_file)
        return;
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
    if (!m_file)
        return;
    // A short write (a full disk stops a write part way without an error) counts as failed,
    // so that Commit() never puts an incomplete file in place of the target.
    const auto put = [this](const char* data, qsizetype length) {
        if (m_file->write(data, length) != length)
            m_bWriteFailed = true;
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            put(text.data() + start, i - start);
            put("\r\n", 2);
            start = i + 1;
        }
    }
    if (start < text.size())
        put(text.data() + start, text.size() - start);
}

void CTextFile::Flush()
{
    if (m_file)
        m_file->flush();
}

bool CTextFile::Commit()
{
    if (!m_file)
        return false;
    bool ok = true;
    if (auto* save = dynamic_cast<QSaveFile*>(m_file.get())) {
        if (m_bWriteFailed || !save->flush())
            save->cancelWriting(); // commit() then fails and discards the temporary file
        ok = save->commit();
        if (!ok)
            m_strError = save->errorString();
    } else
        m_file->close();
    m_file.reset();
    return ok;
}

void CTextFile::Close()
{
    if (!m_file)
        return;
    if (auto* save = dynamic_cast<QSaveFile*>(m_file.get()))
        save->cancelWriting();
    else
        m_file->close();
    m_file.reset();
}
