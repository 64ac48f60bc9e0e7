// CRunFileReader: a run file a line at a time, so that a replay holds one line, not the file.
#include "record/RunFile.h"

#include "files/RegularFile.h"
#include "record/RunText.h"

#include <QBuffer>

#include <algorithm>

using RunText::ParseHex;
using RunText::ParseTime;
using RunText::TakeField;

CRunFileReader::CRunFileReader() = default;
CRunFileReader::~CRunFileReader() = default;

bool CRunFileReader::Open(const QString& path, QString* error)
{
    auto file = std::make_unique<QFile>();
    QString reason;
    if (!RegularFile::Open(path, RunFormat::kFileCap, *file, reason)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
        return false;
    }
    m_device = std::move(file);
    if (Start(error))
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, *error);
    return false;
}

bool CRunFileReader::OpenContent(const QByteArray& content, QString* error)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(content);
    buffer->open(QIODevice::ReadOnly);
    m_device = std::move(buffer);
    return Start(error);
}

bool CRunFileReader::Start(QString* error)
{
    const auto fail = [this, error](const QString& what) {
        if (error)
            *error = what;
        m_device.reset();
        return false;
    };
    QByteArrayView line;
    if (!ReadLine(line))
        return fail(m_strError.isEmpty() ? QStringLiteral("line 1: the file is empty") : m_strError);
    QByteArrayView rest = line;
    const QByteArrayView magic = TakeField(rest);
    bool ok = false;
    const int version = rest.toByteArray().toInt(&ok);
    if (magic != RunFormat::kMagic || !ok)
        return fail(QStringLiteral("line 1: not a run file (it does not begin with \"%1 %2\")")
                        .arg(QLatin1String(RunFormat::kMagic))
                        .arg(RunFormat::kVersion));
    if (version != RunFormat::kVersion)
        return fail(QStringLiteral("line 1: a run file of version %1; this program reads version %2")
                        .arg(version)
                        .arg(RunFormat::kVersion));
    m_nVersion = version;
    // The parameter file, up to the first record.
    while (ReadLine(line)) {
        if (line.startsWith("param ") || line == "param") {
            m_parameters += line.sliced(std::min<qsizetype>(line.size(), 6)).toByteArray() + "\r\n";
            if (m_parameters.size() > RegularFile::kParameterFileCap)
                return fail(QStringLiteral("line %1: the parameter file in it is larger than any parameter file").arg(m_nLine));
            continue;
        }
        const int parsed = ParseLine(line, m_pending);
        if (parsed < 0)
            return fail(m_strError);
        if (parsed > 0) {
            m_bPending = true;
            break;
        }
    }
    if (!m_strError.isEmpty())
        return fail(m_strError);
    return true;
}

bool CRunFileReader::Fail(const QString& what)
{
    m_strError = QStringLiteral("line %1: %2").arg(m_nLine).arg(what);
    m_bAtEnd = true;
    m_device.reset();
    return false;
}

bool CRunFileReader::ReadLine(QByteArrayView& line)
{
    for (;;) {
        // Where the last look stopped: a long line is not searched again from its start.
        const qsizetype newline = m_buffer.indexOf('\n', std::max(m_nTaken, m_nSearched));
        m_nSearched = newline >= 0 ? newline + 1 : m_buffer.size();
        if (newline >= 0 || (m_bAtEnd && m_nTaken < m_buffer.size())) {
            const qsizetype end = newline >= 0 ? newline : m_buffer.size();
            line = QByteArrayView(m_buffer).sliced(m_nTaken, end - m_nTaken);
            m_nTaken = newline >= 0 ? newline + 1 : m_buffer.size();
            ++m_nLine;
            if (line.endsWith('\r'))
                line.chop(1);
            return true;
        }
        if (m_bAtEnd || !m_device)
            return false;
        if (m_buffer.size() - m_nTaken > kLineCap) {
            ++m_nLine;
            return Fail(QStringLiteral("longer than %1 MB, more than any recording writes in a line").arg(kLineCap / (1024 * 1024)));
        }
        // What was taken goes; the line begun stays at the front.
        m_buffer.remove(0, m_nTaken);
        m_nSearched -= m_nTaken;
        m_nTaken = 0;
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + m_nChunk);
        const qint64 got = m_device->read(m_buffer.data() + had, m_nChunk);
        m_buffer.resize(had + std::max<qint64>(got, 0));
        if (got < 0) {
            ++m_nLine;
            return Fail(QStringLiteral("cannot be read: %1").arg(m_device->errorString()));
        }
        if (got == 0)
            m_bAtEnd = true;
    }
}

int CRunFileReader::ParseLine(QByteArrayView line, RunEvent& event)
{
    if (line.isEmpty() || line.startsWith('#'))
        return 0;
    QByteArrayView rest = line;
    const QByteArrayView keyword = TakeField(rest);
    event = RunEvent();
    if (keyword == "param")
        return 0; // after the first record: too late to be the file the run began with
    if (keyword == "set") {
        event.kind = RunEvent::Settings;
        event.data = rest.toByteArray();
        return 1;
    }
    if (keyword == "rx" || keyword == "tx")
        event.kind = keyword == "rx" ? RunEvent::Received : RunEvent::Sent;
    else if (keyword == "open")
        event.kind = RunEvent::Opened;
    else if (keyword == "close")
        event.kind = RunEvent::Closed;
    else if (keyword == "end")
        event.kind = RunEvent::End;
    else
        return 0; // a line of a later writer of this version
    const QByteArrayView time = TakeField(rest);
    if (!ParseTime(time, event.us)) {
        Fail(QStringLiteral("\"%1\" is no time in seconds").arg(QString::fromLatin1(time.toByteArray())));
        return -1;
    }
    switch (event.kind) {
    case RunEvent::Received:
    case RunEvent::Sent:
        if (rest.isEmpty() || !ParseHex(rest, event.data)) {
            Fail(QStringLiteral("the bytes are not pairs of hex digits"));
            return -1;
        }
        break;
    case RunEvent::Opened: event.data = rest.toByteArray(); break;
    default: break;
    }
    return 1;
}

bool CRunFileReader::Next(RunEvent& event)
{
    if (!m_strError.isEmpty())
        return false;
    if (m_bPending) {
        m_bPending = false;
        event = std::move(m_pending);
    } else {
        QByteArrayView line;
        int parsed = 0;
        while (parsed == 0 && ReadLine(line))
            parsed = ParseLine(line, event);
        if (parsed <= 0) {
            m_device.reset();
            return false;
        }
    }
    if (event.kind == RunEvent::End)
        m_bEnded = true;
    return true;
}
