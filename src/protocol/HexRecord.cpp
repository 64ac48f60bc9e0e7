#include "protocol/HexRecord.h"

#include "platform/HexDigit.h"

namespace {

// Two hexadecimal digits at pos; -1 when either is not one. The caller has checked the length.
int hexByte(std::string_view line, size_t pos)
{
    const int high = HexDigitValue(line[pos]);
    const int low = HexDigitValue(line[pos + 1]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

} // namespace

bool ParseHexRecord(std::string_view line, std::span<uint8_t, 256> data, int& address, int& count, int& type)
{
    if (line.empty() || line[0] != ':')
        return false;
    if (line.size() < 11)
        return false;
    const int n = hexByte(line, 1);
    if (n < 0)
        return false;
    if (line.size() < size_t(2 * n + 11))
        return false;
    const int addressHigh = hexByte(line, 3);
    const int addressLow = hexByte(line, 5);
    const int recordType = hexByte(line, 7);
    if (addressHigh < 0 || addressLow < 0 || recordType < 0)
        return false;
    unsigned sum = unsigned(n + addressHigh + addressLow + recordType);
    for (int i = 0; i < n; ++i) {
        const int byte = hexByte(line, size_t(9 + 2 * i));
        if (byte < 0)
            return false;
        data[size_t(i)] = uint8_t(byte);
        sum += unsigned(byte);
    }
    const int checksum = hexByte(line, size_t(9 + 2 * n));
    if (checksum < 0)
        return false;
    sum += unsigned(checksum);
    if ((sum & 0xFF) != 0)
        return false;
    address = addressHigh << 8 | addressLow;
    count = n;
    type = recordType;
    return true;
}

std::string_view StripLineEnd(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}
