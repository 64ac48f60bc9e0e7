#include "record/RunText.h"

#include "platform/HexDigit.h"

#include <cstdlib>

namespace RunText {

bool ParseHex(QByteArrayView text, QByteArray& bytes)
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

bool ParseTime(QByteArrayView text, qint64& us)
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

QByteArray TimeText(qint64 us)
{
    const qint64 magnitude = std::llabs(us);
    return QByteArray(us < 0 ? "-" : "") + QByteArray::number(magnitude / 1000000) + '.'
        + QByteArray::number(magnitude % 1000000).rightJustified(6, '0');
}

QByteArrayView TakeField(QByteArrayView& rest)
{
    const qsizetype space = rest.indexOf(' ');
    const QByteArrayView field = space < 0 ? rest : rest.first(space);
    rest = space < 0 ? QByteArrayView() : rest.sliced(space + 1);
    return field;
}

} // namespace RunText
