#include "record/FrameText.h"

#include "motor/Speed.h"
#include "params/BLDCParameters.h"
#include "protocol/Protocol.h"
#include "protocol/StatusName.h"

#include <cmath>
#include <limits>

namespace FrameText {

namespace {

int at(QByteArrayView data, qsizetype i)
{
    return i < data.size() ? int(uint8_t(data[i])) : 0;
}

int word(QByteArrayView data, qsizetype i)
{
    return at(data, i) * 256 + at(data, i + 1);
}

// What a message of the board needs at least to be read, by type; 0 for types read whatever
// their length, -1 for types the tool does not read.
int neededLength(uint8_t type)
{
    switch (type) {
    case Protocol::MotorStatus: return int(Protocol::kMotorStatusLength);
    case Protocol::Speed: return int(Protocol::kSpeedLength);
    case Protocol::ControlValue: return int(Protocol::kControlValueLength);
    case Protocol::StateReport: return int(Protocol::kStateReportLength);
    case Protocol::EndOfRecord: return 0;
    case Protocol::RecordBuffer: return 1;
    default: return -1;
    }
}

QString bytesCount(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

QString onOff(int flag)
{
    return flag ? QStringLiteral("on") : QStringLiteral("off");
}

QString receivedMeaning(const LinkFrame& frame)
{
    const Parts parts = Split(frame.bytes);
    const QByteArrayView d = parts.data;
    switch (frame.kind) {
    case FrameKind::Status: return QStringLiteral("Status: ") + Protocol::StatusName(at(d, 0), at(d, 1));
    case FrameKind::Speed:
        if (word(d, 0) == Protocol::kNoSpeedPeriod)
            return QStringLiteral("Speed 0 rpm (standstill)");
        if (!std::isfinite(frame.value))
            return QStringLiteral("Speed: a period of no time, no speed");
        return QString::asprintf("Speed %.0f rpm", double(frame.value));
    case FrameKind::ControlValue:
        return QString::asprintf("Control value %d (duty cycle %.1f %%)", word(d, 0), double(frame.value));
    case FrameKind::StateReport:
        return QStringLiteral("Commutation state %1 (%2, %3)").arg(at(d, 1)).arg(at(d, 0)).arg(at(d, 2));
    case FrameKind::EndOfRecord: return QStringLiteral("End of record log");
    case FrameKind::RecordBuffer: return QStringLiteral("Record buffer, %1").arg(bytesCount(d.size()));
    case FrameKind::Outside: return QStringLiteral("Bytes outside frames (%1)").arg(frame.bytes.size());
    default: break;
    }
    if (neededLength(parts.type) > 0)
        return QStringLiteral("Message 0x%1 too short to read (%2)").arg(int(parts.type), 2, 16, QLatin1Char('0')).arg(bytesCount(d.size()));
    return QStringLiteral("Message 0x%1, %2").arg(int(parts.type), 2, 16, QLatin1Char('0')).arg(bytesCount(d.size()));
}

// The commands that carry no data; empty for the others.
QString bareCommand(int type)
{
    switch (type) {
    case Protocol::Stop: return QStringLiteral("Stop");
    case Protocol::Start: return QStringLiteral("Start");
    case Protocol::Startup: return QStringLiteral("Start-up");
    case Protocol::RecordRequest: return QStringLiteral("Record request");
    default: return QString();
    }
}

QString sentMeaning(const LinkFrame& frame)
{
    const Parts parts = Split(frame.bytes);
    const QByteArrayView d = parts.data;
    if (const QString bare = bareCommand(parts.type); !bare.isEmpty() && d.isEmpty())
        return bare;
    switch (parts.type) {
    case Protocol::Modes:
        if (d.size() >= 4)
            return QStringLiteral("Modes: %1, record %2, diagnosis %3, comparators %4")
                .arg(at(d, 0) == 0 ? QStringLiteral("Hall sensors") : QStringLiteral("sensorless"), onOff(at(d, 1)),
                     onOff(at(d, 2)), onOff(at(d, 3)));
        break;
    case Protocol::IncreaseControl:
    case Protocol::DecreaseControl:
        if (d.size() >= 2)
            return QStringLiteral("%1 control value by %2")
                .arg(parts.type == Protocol::IncreaseControl ? QStringLiteral("Increase") : QStringLiteral("Decrease"))
                .arg(word(d, 0));
        break;
    case Protocol::ParameterWrite:
        if (d.size() >= 5) {
            const int subIndex = word(d, 1);
            const QString value = QStringLiteral("0x%1").arg(word(d, 3), 4, 16, QLatin1Char('0'));
            if (subIndex == 0)
                return QStringLiteral("Parameter write: index %1 = %2").arg(at(d, 0)).arg(value);
            return QStringLiteral("Parameter write: index %1, sub-index %2 = %3").arg(at(d, 0)).arg(subIndex).arg(value);
        }
        break;
    default: break;
    }
    return QStringLiteral("Message 0x%1, %2").arg(int(parts.type), 2, 16, QLatin1Char('0')).arg(bytesCount(d.size()));
}

} // namespace

Parts Split(QByteArrayView frame)
{
    Parts parts;
    if (frame.size() < 2)
        return parts;
    const uint8_t header = uint8_t(frame[1]);
    parts.type = header & Protocol::kTypeMask;
    const qsizetype start = (header & Protocol::kLengthMask) == Protocol::kExtendedLength ? 4 : 2;
    if (frame.size() > start)
        parts.data = frame.sliced(start);
    return parts;
}

FrameKind KindOf(LinkDirection direction, QByteArrayView frame)
{
    if (frame.isEmpty() || uint8_t(frame[0]) != Protocol::kStartOfFrame)
        return FrameKind::Outside;
    const Parts parts = Split(frame);
    if (direction == LinkDirection::Sent)
        return parts.type == Protocol::ParameterWrite ? FrameKind::ParameterWrite : FrameKind::Command;
    const int needed = neededLength(parts.type);
    if (needed < 0 || parts.data.size() < needed)
        return FrameKind::OtherMessage;
    switch (parts.type) {
    case Protocol::MotorStatus: return FrameKind::Status;
    case Protocol::Speed: return FrameKind::Speed;
    case Protocol::ControlValue: return FrameKind::ControlValue;
    case Protocol::StateReport: return FrameKind::StateReport;
    case Protocol::EndOfRecord: return FrameKind::EndOfRecord;
    case Protocol::RecordBuffer: return FrameKind::RecordBuffer;
    default: return FrameKind::OtherMessage;
    }
}

float SpeedRpm(const CBLDCParameters& set, uint8_t periodHigh, uint8_t periodLow, uint8_t prescaler)
{
    // As the link works it out when the report arrives.
    const int period = periodHigh * 256 + periodLow;
    if (period == Protocol::kNoSpeedPeriod)
        return 0.0f;
    const int exponent = prescaler & Protocol::kPrescalerMask;
    const double countsPerSecond = double(set.GetTimerClock()) / double(1u << exponent);
    return float(Speed::Rpm(period / countsPerSecond, set.m_nPolePairs).value_or(std::numeric_limits<double>::infinity()));
}

float DutyCycle(const CBLDCParameters& set, int controlValue)
{
    const int period = set.m_nTimer13Period;
    return float(double(period - controlValue) * 100.0 / double(period));
}

QString Hex(QByteArrayView bytes, int maxBytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const bool cut = maxBytes >= 0 && bytes.size() > maxBytes;
    const qsizetype shown = cut ? maxBytes : bytes.size();
    QString text;
    text.reserve(shown * 3 + 20);
    for (qsizetype i = 0; i < shown; ++i) {
        if (i)
            text += QLatin1Char(' ');
        const uint8_t byte = uint8_t(bytes[i]);
        text += QLatin1Char(kDigits[byte >> 4]);
        text += QLatin1Char(kDigits[byte & 0x0F]);
    }
    if (cut)
        text += QStringLiteral(" ... (%1)").arg(bytesCount(bytes.size()));
    return text;
}

QString DirectionName(const LinkFrame& frame)
{
    if (frame.kind == FrameKind::PortOpened || frame.kind == FrameKind::PortClosed)
        return QStringLiteral("--");
    return frame.direction == LinkDirection::Sent ? QStringLiteral("tx") : QStringLiteral("rx");
}

QString Meaning(const LinkFrame& frame)
{
    switch (frame.kind) {
    case FrameKind::PortOpened: return QStringLiteral("Port opened: ") + QString::fromUtf8(frame.bytes);
    case FrameKind::PortClosed: return QStringLiteral("Port closed");
    default: break;
    }
    return frame.direction == LinkDirection::Sent ? sentMeaning(frame) : receivedMeaning(frame);
}

QString Line(const LinkFrame& frame)
{
    const bool port = frame.kind == FrameKind::PortOpened || frame.kind == FrameKind::PortClosed;
    const QString meaning = Meaning(frame);
    QString line = QString::asprintf("%10.3f  ", double(frame.us) / 1e6) + DirectionName(frame) + QStringLiteral("  ");
    if (port)
        return line + meaning;
    return line + meaning.leftJustified(44) + QLatin1Char(' ') + Hex(frame.bytes);
}

QString KindName(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Status: return QStringLiteral("Status reports");
    case FrameKind::Speed: return QStringLiteral("Speed reports");
    case FrameKind::ControlValue: return QStringLiteral("Control values");
    case FrameKind::StateReport: return QStringLiteral("Commutation states");
    case FrameKind::EndOfRecord: return QStringLiteral("Ends of record logs");
    case FrameKind::RecordBuffer: return QStringLiteral("Record buffers");
    case FrameKind::OtherMessage: return QStringLiteral("Other messages");
    case FrameKind::Outside: return QStringLiteral("Bytes outside frames");
    case FrameKind::Command: return QStringLiteral("Commands");
    case FrameKind::ParameterWrite: return QStringLiteral("Parameter writes");
    case FrameKind::PortOpened: return QStringLiteral("Port opened");
    case FrameKind::PortClosed: return QStringLiteral("Port closed");
    }
    return QString();
}

} // namespace FrameText
