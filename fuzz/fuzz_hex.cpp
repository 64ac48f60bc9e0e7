// The hex record reader and the firmware-file reader on arbitrary bytes: no crash, no read or
// write outside the line or the 256-byte buffer, and whatever they accept is well formed: a
// record read back writes out to the same text, an image ends with its end record and holds
// only records that read again; a file's image also keeps the file's rules (lengths of the end,
// address and start records, no byte given two values, nothing at the configuration byte).
#include "download/FirmwareImage.h"
#include "protocol/HexRecord.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The record's text as its fields give it, in upper case.
std::string recordText(int address, int count, int type, const uint8_t* data)
{
    char pair[16];
    std::string text = ":";
    unsigned sum = unsigned(count + (address >> 8) + (address & 0xFF) + type);
    std::snprintf(pair, sizeof pair, "%02X%04X%02X", unsigned(count), unsigned(address), unsigned(type));
    text += pair;
    for (int i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", unsigned(data[i]));
        text += pair;
        sum += data[i];
    }
    std::snprintf(pair, sizeof pair, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return text + pair;
}

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void checkRecord(std::string_view line)
{
    // The reader is handed exactly the line: a sanitizer sees any read past it.
    std::string copy(line);
    std::array<uint8_t, 256> data{};
    int address = -1;
    int count = -1;
    int type = -1;
    if (!ParseHexRecord(std::string_view(copy), data, address, count, type))
        return;
    if (count < 0 || count > 255 || address < 0 || address > 0xFFFF || type < 0 || type > 0xFF)
        std::abort();
    const std::string text = recordText(address, count, type, data.data());
    if (upper(std::string_view(copy).substr(0, text.size())) != text)
        std::abort();
}

// A record of a file read back from its own line, after only blank lines since the previous one.
void checkFileRecordLine(const CFirmwareImage::Record& record, const QList<QByteArray>& lines, int previous)
{
    if (record.line <= previous || record.line > int(lines.size()))
        std::abort();
    for (int skipped = previous + 1; skipped < record.line; ++skipped)
        if (!isBlank(StripLineEnd(view(lines[skipped - 1]))))
            std::abort();
    const std::string_view line = StripLineEnd(view(lines[record.line - 1]));
    std::array<uint8_t, 256> bytes{};
    int address = -1;
    int count = -1;
    int type = -1;
    if (line.find('\r') != std::string_view::npos || !ParseHexRecord(line, bytes, address, count, type)
        || address != record.address || type != record.type || count != int(record.data.size())
        || !std::equal(record.data.begin(), record.data.end(), bytes.begin()))
        std::abort();
}

// The file's rules for a record of each type; a data record's bytes go into `given`, and no
// address may get two values.
void checkFileRecordRules(const CFirmwareImage::Record& record, std::array<int, 0x10000>& givenBy,
                          std::array<uint8_t, 0x10000>& given, bool& data)
{
    const size_t n = record.data.size();
    switch (record.type) {
    case kHexRecordData: {
        const int end = record.address + int(n);
        if (end > 0x10000 || (record.address <= CFirmwareImage::kConfigurationAddress
                              && CFirmwareImage::kConfigurationAddress < end))
            std::abort();
        for (size_t k = 0; k < n; ++k) {
            const size_t a = size_t(record.address) + k;
            if (givenBy[a] != 0 && given[a] != record.data[k])
                std::abort();
            givenBy[a] = record.line;
            given[a] = record.data[k];
        }
        data = data || n > 0;
        break;
    }
    case kHexRecordEnd:
        if (n != 0)
            std::abort();
        break;
    case kHexRecordSegment:
    case kHexRecordLinear:
        if (n != 2 || record.data[0] != 0 || record.data[1] != 0)
            std::abort();
        break;
    case kHexRecordStartSegment:
    case kHexRecordStartLinear:
        if (n != 4)
            std::abort();
        break;
    default: std::abort();
    }
}

// A file from disk: every record it takes stands on its own line and reads again there,
// only blank lines lie between them, and the records load where they say without one
// address getting two values.
void checkFile(const QByteArray& content)
{
    CFirmwareImage file;
    if (file.ReadFileContent(content)) {
        const QList<QByteArray> lines = content.split('\n');
        std::array<int, 0x10000> givenBy{};
        std::array<uint8_t, 0x10000> given{};
        bool data = false;
        int previous = 0;
        for (const CFirmwareImage::Record& record : file.Records()) {
            checkFileRecordLine(record, lines, previous);
            previous = record.line;
            checkFileRecordRules(record, givenBy, given, data);
        }
        if (!data || file.Records().back().type != kHexRecordEnd || file.LineCount() != previous)
            std::abort();
    } else if (!file.Records().empty() || file.Error().isEmpty()) {
        std::abort();
    }
}

// Hex content already in memory: the image ends at its first end record, a record a line.
void checkImage(const QByteArray& content)
{
    CFirmwareImage image;
    const bool read = image.ReadContent(content);
    if (!read) {
        if (!image.Records().empty() || image.Error().isEmpty())
            std::abort();
        return;
    }
    const auto& records = image.Records();
    if (records.empty() || records.back().type != kHexRecordEnd || image.LineCount() != int(records.size()))
        std::abort();
    for (size_t i = 0; i < records.size(); ++i) {
        const CFirmwareImage::Record& record = records[i];
        if (record.line != int(i + 1) || record.data.size() > 255)
            std::abort();
        if (i + 1 < records.size() && record.type == kHexRecordEnd)
            std::abort(); // the image ends at its first end record
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    checkRecord(input);
    checkRecord(StripLineEnd(input));

    const QByteArray content(input.data(), qsizetype(size));
    checkFile(content);
    checkImage(content);
    return 0;
}
