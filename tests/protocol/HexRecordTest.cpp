#include "protocol/HexRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RecordCase {
    const char* name;
    std::string line;
    bool valid;
    int count = 0;
    int address = 0;
    int type = 0;
};

std::string repeatHex(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "A5";
    return out;
}

// A 255-byte record of 0xA5 at 0x1234, checksum worked out by hand: 0xFF + 0x12 + 0x34 + 0 +
// 255 * 0xA5 = 0xA5A0, so the checksum is 0x60.
const std::string k255 = ":FF123400" + repeatHex(255) + "60";

} // namespace

TEST(HexRecord, ReadsWellFormedRecordsAndRejectsEveryFault)
{
    const RecordCase cases[] = {
        {"end record", ":00000001FF", true, 0, 0, 1},
        {"first record of the image", ":10000000020067000022D2C2D2C322020C398E58ED", true, 16, 0, 0},
        {"last data record of the image", ":0F1FF0008E838F82EDF075AF8075AFC002005DFC", true, 15, 0x1FF0, 0},
        {"lower-case digits", ":0f1ff0008e838f82edf075af8075afc002005dfc", true, 15, 0x1FF0, 0},
        {"trailing spaces after the checksum", ":00000001FF   ", true, 0, 0, 1},
        {"extended address record", ":020000040000FA", true, 2, 0, 4},
        {"255 data bytes", k255, true, 255, 0x1234, 0},
        {"checksum off by one", ":00000001FE", false},
        {"data byte off by one", ":10000000020067000022D2C2D2C322020C398E58EE", false},
        {"missing colon", "00000001FF", false},
        {"empty line", "", false},
        {"shorter than 11 characters", ":00000001F", false},
        {"cut short inside its data", ":10000000020067000022D2C2", false},
        {"cut short before its checksum", ":10000000020067000022D2C2D2C322020C398E58", false},
        {"non-hex digit in the count", ":G0000001FF", false},
        {"non-hex digit in the address", ":0000X001FF", false},
        {"non-hex digit in the type", ":000000Z1FF", false},
        {"non-hex digit in the data", ":0100000G00FF", false},
        {"a sign where a digit belongs", ":+1000000FF00", false},
        {"a blank where a digit belongs", ": 0000001FF", false},
        {"255 bytes announced, 254 given", ":FF123400" + repeatHex(254) + "60", false},
    };
    for (const RecordCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::array<uint8_t, 257> buffer{};
        buffer[256] = 0x5A; // nothing is written past the 256 bytes the reader is given
        int address = -1;
        int count = -1;
        int type = -1;
        const bool valid =
            ParseHexRecord(row.line, std::span<uint8_t, 256>(buffer.data(), 256), address, count, type);
        EXPECT_EQ(valid, row.valid);
        EXPECT_EQ(buffer[256], 0x5A);
        if (!row.valid || !valid)
            continue;
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(address, row.address);
        EXPECT_EQ(type, row.type);
    }
}

TEST(HexRecord, DataBytesStandInRecordOrder)
{
    std::array<uint8_t, 256> data{};
    int address = 0;
    int count = 0;
    int type = 0;
    ASSERT_TRUE(ParseHexRecord(":09119B00E493FE740193FFC322EA", data, address, count, type));
    const std::vector<uint8_t> expected{0xE4, 0x93, 0xFE, 0x74, 0x01, 0x93, 0xFF, 0xC3, 0x22};
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + count), expected);
    EXPECT_EQ(address, 0x119B);
}

TEST(HexRecord, TheWorkerTakesLinesEndingInCrLfLfOrNothing)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {":00000001FF\r\n", ":00000001FF"}, {":00000001FF\n", ":00000001FF"}, {":00000001FF\r", ":00000001FF"},
        {":00000001FF", ":00000001FF"},     {"\n", ""},                         {"", ""},
    };
    for (const auto& [line, stripped] : cases)
        EXPECT_EQ(StripLineEnd(line), stripped) << "line of " << line.size() << " characters";
}

