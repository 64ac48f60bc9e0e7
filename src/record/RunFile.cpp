#include "record/RunFile.h"

#include "files/RegularFile.h"
#include "files/TextFile.h"
#include "params/BLDCParameters.h"
#include "platform/HexDigit.h"
#include "platform/Version.h"

#include <QBuffer>
#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kFlushMs = 1000;

const QByteArray kClock = QByteArrayLiteral("clock");
const QByteArray kPolePairs = QByteArrayLiteral("pole-pairs");
const QByteArray kBldcMode = QByteArrayLiteral("bldc-mode");
const QByteArray kDiagnosis = QByteArrayLiteral("diagnosis");
const QByteArray kTimer13Period = QByteArrayLiteral("timer13-period");

bool parseHex(QByteArrayView text, QByteArray& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.resize(text.size() / 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = char(high << 4 | low);
    }
    return true;
}

// "12.345678", "-0.5": decimal seconds, at most six decimals, as microseconds.
bool parseTime(QByteArrayView text, qint64& us)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == '-';
    if (negative)
        ++i;
    qint64 whole = 0;
    const qsizetype digitsFrom = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digitsFrom < 12)
        whole = whole * 10 + (text[i++] - '0');
    if (i == digitsFrom)
        return false;
    qint64 fraction = 0;
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && decimals < 6) {
            fraction = fraction * 10 + (text[i++] - '0');
            ++decimals;
        }
    }
    if (i != text.size())
        return false;
    for (; decimals < 6; ++decimals)
        fraction *= 10;
    us = whole * 1000000 + fraction;
    if (negative)
        us = -us;
    return true;
}

QByteArray timeText(qint64 us)
{
    const qint64 magnitude = std::llabs(us);
    return QByteArray(us < 0 ? "-" : "") + QByteArray::number(magnitude / 1000000) + '.'
        + QByteArray::number(magnitude % 1000000).rightJustified(6, '0');
}

// The next field of a line: up to the next space; the rest follows it.
QByteArrayView takeField(QByteArrayView& rest)
{
    const qsizetype space = rest.indexOf(' ');
    const QByteArrayView field = space < 0 ? rest : rest.first(space);
    rest = space < 0 ? QByteArrayView() : rest.sliced(space + 1);
    return field;
}

} // namespace

namespace RunFormat {

QByteArray SettingsOf(const CBLDCParameters& set)
{
    return kClock + '=' + set.m_strClock.toUtf8().toPercentEncoding() + ' ' + kPolePairs + '='
        + QByteArray::number(set.m_nPolePairs) + ' ' + kBldcMode + '=' + QByteArray::number(set.m_nBldcMode) + ' '
        + kDiagnosis + '=' + QByteArray::number(set.m_bDiagnosisMode ? 1 : 0) + ' ' + kTimer13Period + '='
        + QByteArray::number(set.m_nTimer13Period);
}

void ApplySettings(QByteArrayView fields, CBLDCParameters& set)
{
    QByteArrayView rest = fields;
    while (!rest.isEmpty()) {
        const QByteArrayView field = takeField(rest);
        const qsizetype equals = field.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArrayView key = field.first(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(field.sliced(equals + 1).toByteArray());
        bool ok = false;
        const int number = value.toInt(&ok);
        if (key == kClock)
            set.m_strClock = QString::fromUtf8(value);
        else if (!ok)
            continue;
        else if (key == kPolePairs)
            set.m_nPolePairs = number;
        else if (key == kBldcMode)
            set.m_nBldcMode = number;
        else if (key == kDiagnosis)
            set.m_bDiagnosisMode = number != 0;
        else if (key == kTimer13Period)
            set.m_nTimer13Period = number;
    }
}

} // namespace RunFormat

qint64 RunFile::ByteCount() const
{
    qint64 count = 0;
    for (const RunEvent& event : events)
        if (event.kind == RunEvent::Received || event.kind == RunEvent::Sent)
            count += event.data.size();
    return count;
}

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
    const QByteArrayView magic = takeField(rest);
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
    const QByteArrayView keyword = takeField(rest);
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
    const QByteArrayView time = takeField(rest);
    if (!parseTime(time, event.us)) {
        Fail(QStringLiteral("\"%1\" is no time in seconds").arg(QString::fromLatin1(time.toByteArray())));
        return -1;
    }
    switch (event.kind) {
    case RunEvent::Received:
    case RunEvent::Sent:
        if (rest.isEmpty() || !parseHex(rest, event.data)) {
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

bool ParseRunFile(QByteArrayView content, RunFile& run, QString* error)
{
    run = RunFile();
    CRunFileReader reader;
    if (!reader.OpenContent(content.toByteArray(), error))
        return false;
    run.version = reader.Version();
    run.parameters = reader.Parameters();
    RunEvent event;
    while (reader.Next(event))
        run.events.push_back(std::move(event));
    if (!reader.Error().isEmpty()) {
        if (error)
            *error = reader.Error();
        run = RunFile();
        return false;
    }
    return true;
}

bool ReadRunFile(const QString& path, RunFile& run, QString* error)
{
    QByteArray content;
    QString reason;
    if (!RegularFile::Read(path, RunFormat::kFileCap, content, reason)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
        return false;
    }
    QString wrong;
    if (!ParseRunFile(content, run, &wrong)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, wrong);
        return false;
    }
    return true;
}

namespace {
// The latest time of the records among the last 64 KB of the file: the writer's times only grow,
// so in a whole file that is its "end" line. 0 when none is there or the file cannot be read.
qint64 lastRecordUs(const QString& path)
{
    constexpr qint64 kTail = 64 * 1024;
    QFile file;
    QString reason;
    if (!RegularFile::Open(path, RunFormat::kFileCap, file, reason))
        return 0;
    const qint64 from = std::max<qint64>(0, file.size() - kTail);
    if (!file.seek(from))
        return 0;
    const QByteArray tail = file.read(kTail);
    qint64 latest = 0;
    // The first line is cut where the tail begins, unless it is the file's first.
    qsizetype at = 0;
    if (from > 0 && (at = tail.indexOf('\n') + 1) == 0)
        return 0;
    while (at < tail.size()) {
        const qsizetype end = tail.indexOf('\n', at);
        QByteArrayView rest = QByteArrayView(tail).sliced(at, (end < 0 ? tail.size() : end) - at);
        if (rest.endsWith('\r'))
            rest.chop(1);
        const QByteArrayView keyword = takeField(rest);
        qint64 us = 0;
        if ((keyword == "rx" || keyword == "tx" || keyword == "open" || keyword == "close" || keyword == "end")
            && parseTime(takeField(rest), us))
            latest = std::max(latest, us);
        if (end < 0)
            break;
        at = end + 1;
    }
    return latest;
}
} // namespace

bool OpenRunFile(const QString& path, RunFile& run, QString* error)
{
    run = RunFile();
    auto reader = std::make_unique<CRunFileReader>();
    if (!reader->Open(path, error))
        return false;
    run.version = reader->Version();
    run.parameters = reader->Parameters();
    run.stream = std::move(reader);
    run.streamEndUs = lastRecordUs(path);
    return true;
}

CRunFileWriter::CRunFileWriter(const CLinkTraffic& traffic, CBLDCParameters& set, QObject* parent)
    : QObject(parent)
    , m_traffic(traffic)
    , m_set(set)
{
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &CRunFileWriter::Flush);
}

CRunFileWriter::~CRunFileWriter()
{
    Close();
}

bool CRunFileWriter::Open(const QString& path, QString* error)
{
    Close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = m_file.errorString();
        return false;
    }
    m_strPath = path;
    m_strError.clear();
    m_nRecorded = 0;
    m_nStart = m_traffic.NowUs();
    WriteLine(QByteArray(RunFormat::kMagic) + ' ' + QByteArray::number(RunFormat::kVersion));
    WriteLine("# " + Version::Line(QStringLiteral("Torquell")).toUtf8() + ", recorded "
              + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
    // The settings as the user saw them, so that a replay shows the same pages.
    CTextFile parameters;
    parameters.OpenInMemory();
    m_set.SaveContent(parameters);
    for (QByteArray line : parameters.Content().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            WriteLine("param " + line);
    }
    m_settings = RunFormat::SettingsOf(m_set);
    WriteLine("set " + m_settings);
    if (m_traffic.IsOpen())
        WriteLine("open " + Time(m_traffic.OpenedAtUs()) + ' ' + m_traffic.PortLabel().toUtf8());
    connect(&m_traffic, &CLinkTraffic::Traffic, this, &CRunFileWriter::OnTraffic);
    connect(&m_traffic, &CLinkTraffic::PortOpened, this,
            [this](const QString& label, qint64 us) { WriteLine("open " + Time(us) + ' ' + label.toUtf8()); });
    connect(&m_traffic, &CLinkTraffic::PortClosed, this, [this](qint64 us) { WriteLine("close " + Time(us)); });
    m_flushTimer.start();
    Flush();
    return !Failed();
}

bool CRunFileWriter::Close()
{
    if (!m_file.isOpen())
        return true;
    disconnect(&m_traffic, nullptr, this, nullptr);
    m_flushTimer.stop();
    WriteLine("end " + Time(m_traffic.NowUs()));
    Flush();
    m_file.close();
    if (m_file.error() != QFileDevice::NoError && !Failed())
        m_strError = m_file.errorString();
    return !Failed();
}

void CRunFileWriter::OnTraffic(LinkDirection direction, const QByteArray& bytes, qint64 us)
{
    if (direction == LinkDirection::Received) {
        // What decodes these bytes, when the user changed it since.
        QByteArray settings = RunFormat::SettingsOf(m_set);
        if (settings != m_settings) {
            m_settings = std::move(settings);
            WriteLine("set " + m_settings);
        }
    }
    WriteLine((direction == LinkDirection::Received ? "rx " : "tx ") + Time(us) + ' ' + bytes.toHex());
    m_nRecorded += bytes.size();
}

void CRunFileWriter::WriteLine(const QByteArray& line)
{
    if (!m_file.isOpen())
        return;
    if (m_file.write(line + '\n') != line.size() + 1 && !Failed()) {
        m_strError = m_file.errorString();
        emit WriteFailed(m_strError);
    }
}

void CRunFileWriter::Flush()
{
    if (m_file.isOpen() && !m_file.flush() && !Failed()) {
        m_strError = m_file.errorString();
        emit WriteFailed(m_strError);
    }
}

QByteArray CRunFileWriter::Time(qint64 us) const
{
    return timeText(us - m_nStart);
}
