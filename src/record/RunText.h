#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The fields of a run file's lines, as its reader, its writer and the look at its last lines
// spell them.
namespace RunText {

// Two lower-case or upper-case hex digits a byte, without spaces; false for anything else.
bool ParseHex(QByteArrayView text, QByteArray& bytes);
// "12.345678", "-0.5": decimal seconds, at most six decimals, as microseconds.
bool ParseTime(QByteArrayView text, qint64& us);
// Microseconds as seconds with six decimals.
QByteArray TimeText(qint64 us);
// The next field of a line: up to the next space; the rest follows it.
QByteArrayView TakeField(QByteArrayView& rest);

} // namespace RunText
