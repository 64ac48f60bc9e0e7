#pragma once

#include "record/FrameLog.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

class CBLDCParameters;

// What the frames of the link mean, in words a person reads: the link monitor's list, its text
// form and `torquell-cli replay` say it alike.
namespace FrameText {

// A whole frame (start byte, header, extended length, data) taken apart.
struct Parts {
    uint8_t type = 0;    // the header with the length cleared
    QByteArrayView data; // what followed the header (and the extended length)
};
Parts Split(QByteArrayView frame);

// The kind of a whole frame in its direction.
FrameKind KindOf(LinkDirection direction, QByteArrayView frame);

// The speed of a speed report as the link works it out with the set's clock and pole pairs:
// 0 at standstill, infinity for a period of no time or no pole pairs.
float SpeedRpm(const CBLDCParameters& set, uint8_t periodHigh, uint8_t periodLow, uint8_t prescaler);
// The duty cycle of a control value with the set's Timer13 period.
float DutyCycle(const CBLDCParameters& set, int controlValue);

// "Speed 2930 rpm", "Parameter write: index 14 = 0x0028", "Stop", "Bytes outside frames (2)".
QString Meaning(const LinkFrame& frame);
// The bytes in hex, "ff 13 03 e8 07"; beyond maxBytes (when not negative) "... (400 bytes)".
QString Hex(QByteArrayView bytes, int maxBytes = -1);
// "rx" for what the board sent, "tx" for what the tool sent, "--" for the port.
QString DirectionName(const LinkFrame& frame);
// One line of the text form: seconds since the port opened, direction, meaning, bytes.
QString Line(const LinkFrame& frame);
// The kinds by name, for the monitor's filter ("Speed reports", "Parameter writes", ...).
QString KindName(FrameKind kind);

} // namespace FrameText
