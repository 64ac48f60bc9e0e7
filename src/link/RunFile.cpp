/*
 * Turns a board link's traffic into lines of text and back into events. The recorder first writes
 * the parameter set and its decoding settings, then follows the traffic's signals, with one
 * function putting out each line and keeping the first failure. The reader loads the whole file,
 * cuts it into lines and stops at the first bad one. Times and settings each have a writing and a
 * reading function that must change together, or recorded runs no longer replay.
 */
#include "link/RunFile.h"

#include "params/BLDCParameters.h"
#include "platform/HexDigit.h"
#include "platform/RegularFile.h"
#include "platform/TextFile.h"
#include "platform/Version.h"

#include <QDateTime>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kFlushMs = 1000;

const QByteArray kClock = QByteArrayLiteral("clock");
const QByteArray kPolePairs = QByteArrayLiteral("pole-pairs");
const QByteArray kBldcMode = QByteArrayLiteral("bldc-mode");
const QByteArray kDiagnosis = QByteArrayLiteral("diagnosis");
const QByteArray kTimer13Period = QByteArrayLiteral("timer13-period");

// Empty text passes as no bytes, so a caller that needs some must check for that itself. On false
// the output may be partly filled.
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
        // The first digit is the upper half: "a5" gives 10 << 4 | 5, which is 0xA5.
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
    // Twelve digits at most keep the later multiplication by 1000000 inside 64 bits. A thirteenth
    // stays unread and fails the end check below, as a seventh decimal does.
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
    // Scales the decimals to microseconds: "0.5" leaves 5 after one decimal, and five more rounds
    // make it 500000.
    for (; decimals < 6; ++decimals)
        fraction *= 10;
    us = whole * 1000000 + fraction;
    if (negative)
        us = -us;
    return true;
}

// The sign is written apart from the digits, because -500000 / 1000000 is 0 and would lose it; the
// result here is "-0.500000".
QByteArray timeText(qint64 us)
{
    const qint64 magnitude = std::llabs(us);
    return QByteArray(us < 0 ? "-" : "") + QByteArray::number(magnitude / 1000000) + '.'
        + QByteArray::number(magnitude % 1000000).rightJustified(6, '0');
}

// The next field of a line: up to the next space; the rest follows it.
QByteArrayView takeField(QByteArrayView& rest)
{
    // Two spaces in a row give an empty field, and a line without a space is one field with
    // nothing after it.
    const qsizetype space = rest.indexOf(' ');
    const QByteArrayView field = space < 0 ? rest : rest.first(space);
    rest = space < 0 ? QByteArrayView() : rest.sliced(space + 1);
    return field;
}

} // namespace

namespace RunFormat {

QByteArray SettingsOf(const CBLDCParameters& set)
{
    // The clock is free text, so it is percent-encoded: a space in it would otherwise end the
    // field early. The other values are plain numbers.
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
        // A field without '=' is passed over, and so is a key that matches none below.
        if (equals < 0)
            continue;
        const QByteArrayView key = field.first(equals);
        // Decoded only after the line was split, so that an encoded space cannot cut a value in
        // two.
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
    // The data of other events is a port name or settings fields, not link bytes.
    for (const RunEvent& event : events)
        if (event.kind == RunEvent::Received || event.kind == RunEvent::Sent)
            count += event.data.size();
    return count;
}

bool ParseRunFile(QByteArrayView content, RunFile& run, QString* error)
{
    // Starts from an empty run, so nothing of an earlier one remains. After a failure it holds
    // what was read before the bad line.
    run = RunFile();
    const auto fail = [error](qsizetype line, const QString& what) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    };
    qsizetype number = 0;
    qsizetype at = 0;
    while (at < content.size()) {
        // The last line may lack its '\n'; it then runs to the end of the content, and the next
        // start lies past it, which ends the loop.
        qsizetype end = content.indexOf('\n', at);
        if (end < 0)
            end = content.size();
        QByteArrayView line = content.sliced(at, end - at);
        at = end + 1;
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        if (number == 1) {
            QByteArrayView rest = line;
            const QByteArrayView magic = takeField(rest);
            bool ok = false;
            const int version = rest.toByteArray().toInt(&ok);
            if (magic != RunFormat::kMagic || !ok)
                return fail(1, QStringLiteral("not a run file (it does not begin with \"%1 %2\")")
                                   .arg(QLatin1String(RunFormat::kMagic))
                                   .arg(RunFormat::kVersion));
            // Checked apart from the magic word, so that a run file of another version gets its
            // own message.
            if (version != RunFormat::kVersion)
                return fail(1, QStringLiteral("a run file of version %1; this program reads version %2")
                                   .arg(version)
                                   .arg(RunFormat::kVersion));
            run.version = version;
            continue;
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QByteArrayView rest = line;
        const QByteArrayView keyword = takeField(rest);
        if (keyword == "param") {
            // Puts back the line end that the recorder cut off; the rest is taken whole, spaces
            // included.
            run.parameters += rest.toByteArray() + "\r\n";
            continue;
        }
        RunEvent event;
        // Handled before the time is read, because a "set" line has none; its position among the
        // events decides which deliveries it applies to.
        if (keyword == "set") {
            event.kind = RunEvent::Settings;
            event.data = rest.toByteArray();
            run.events.push_back(std::move(event));
            continue;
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
            continue; // a line of a later writer of this version
        const QByteArrayView time = takeField(rest);
        if (!parseTime(time, event.us))
            return fail(number, QStringLiteral("\"%1\" is no time in seconds").arg(QString::fromLatin1(time.toByteArray())));
        switch (event.kind) {
        case RunEvent::Received:
        case RunEvent::Sent:
            // The emptiness check is needed because parseHex accepts empty text.
            if (rest.isEmpty() || !parseHex(rest, event.data))
                return fail(number, QStringLiteral("the bytes are not pairs of hex digits"));
            break;
        // The whole rest of the line, since a port's name may contain spaces.
        case RunEvent::Opened: event.data = rest.toByteArray(); break;
        default: break;
        }
        run.events.push_back(std::move(event));
    }
    if (number == 0)
        return fail(1, QStringLiteral("the file is empty"));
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

CRunFileWriter::CRunFileWriter(const CLinkTraffic& traffic, CBLDCParameters& set, QObject* parent)
    : QObject(parent)
    , m_traffic(traffic)
    , m_set(set)
{
    m_flushTimer.setInterval(kFlushMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &CRunFileWriter::Flush);
}

// Ends a recording still under way. Close asks the traffic for the time, so the traffic must still
// exist here.
CRunFileWriter::~CRunFileWriter()
{
    Close();
}

bool CRunFileWriter::Open(const QString& path, QString* error)
{
    // Also drops the old signal connections; otherwise a second Open would record each delivery
    // twice.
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
    // Every time written is relative to this, so it must be set before the first timed line.
    m_nStart = m_traffic.NowUs();
    WriteLine(QByteArray(RunFormat::kMagic) + ' ' + QByteArray::number(RunFormat::kVersion));
    WriteLine("# " + Version::Line(QStringLiteral("Torquell")).toUtf8() + ", recorded "
              + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
    // The settings as the user saw them, so that a replay shows the same pages.
    CTextFile parameters;
    // Saved to memory first, so that each line can get its keyword in front.
    parameters.OpenInMemory();
    m_set.SaveContent(parameters);
    for (QByteArray line : parameters.Content().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Leaves out blank lines, among them the empty piece that split gives after a final '\n'.
        if (!line.isEmpty())
            WriteLine("param " + line);
    }
    // Remembered so that OnTraffic can tell when the settings have changed.
    m_settings = RunFormat::SettingsOf(m_set);
    WriteLine("set " + m_settings);
    // The port opened before the recording's start, so the time comes out negative: 2.5 seconds
    // earlier is written as -2.500000.
    if (m_traffic.IsOpen())
        WriteLine("open " + Time(m_traffic.OpenedAtUs()) + ' ' + m_traffic.PortLabel().toUtf8());
    connect(&m_traffic, &CLinkTraffic::Traffic, this, &CRunFileWriter::OnTraffic);
    connect(&m_traffic, &CLinkTraffic::PortOpened, this,
            [this](const QString& label, qint64 us) { WriteLine("open " + Time(us) + ' ' + label.toUtf8()); });
    connect(&m_traffic, &CLinkTraffic::PortClosed, this, [this](qint64 us) { WriteLine("close " + Time(us)); });
    m_flushTimer.start();
    // Pushes the buffered opening lines out now, so that a failure there already shows in the
    // result.
    Flush();
    return !Failed();
}

bool CRunFileWriter::Close()
{
    if (!m_file.isOpen())
        return true;
    // Disconnected first, so that no traffic can follow the "end" line.
    disconnect(&m_traffic, nullptr, this, nullptr);
    m_flushTimer.stop();
    WriteLine("end " + Time(m_traffic.NowUs()));
    Flush();
    m_file.close();
    // Closing can fail too; an earlier reason is kept, as it is the first.
    if (m_file.error() != QFileDevice::NoError && !Failed())
        m_strError = m_file.errorString();
    return !Failed();
}

// Compares the settings only before received bytes, as only those are decoded with them. A change
// that is undone between two deliveries leaves no line. The "set" line must precede its "rx" line,
// because the replay applies records in file order.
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
    // The bytes FF F0 sent 1.25 seconds into the recording become "tx 1.250000 fff0".
    WriteLine((direction == LinkDirection::Received ? "rx " : "tx ") + Time(us) + ' ' + bytes.toHex());
    m_nRecorded += bytes.size();
}

void CRunFileWriter::WriteLine(const QByteArray& line)
{
    if (!m_file.isOpen())
        return;
    // The extra one is the '\n'; a short write counts as a failure. Only the first failure is kept
    // and signalled, while later lines are still tried.
    if (m_file.write(line + '\n') != line.size() + 1 && !Failed()) {
        m_strError = m_file.errorString();
        emit WriteFailed(m_strError);
    }
}

void CRunFileWriter::Flush()
{
    // Buffered lines may fail only here, so this reports in the same way as WriteLine and shares
    // its first-failure rule.
    if (m_file.isOpen() && !m_file.flush() && !Failed()) {
        m_strError = m_file.errorString();
        emit WriteFailed(m_strError);
    }
}

QByteArray CRunFileWriter::Time(qint64 us) const
{
    return timeText(us - m_nStart);
}
