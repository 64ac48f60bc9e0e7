#include "store/ParameterFile.h"

#include <gtest/gtest.h>

TEST(ParameterFile, SplitsLinesIntoSectionKeyAndValue)
{
    const struct {
        const char* line;
        const char* section;
        const char* key;
        const char* value;
    } rows[] = {
        {"[System Properties][PWM Frequency][0x00000014]", "System Properties", "PWM Frequency", "0x00000014"},
        {"[][Version][0.9]", "", "Version", "0.9"},
        {"[System Properties\\Inactive State][High Side][1]", "System Properties\\Inactive State", "High Side", "1"},
        {"[a][b][]", "a", "b", ""},
        {"[a][b][c]]trailing", "a", "b", "c"},
        {"[a][b][c", "a", "b", ""},       // the value's "]" is missing
        {"[a][b", "a", "", ""},          // so is the key's, and the value after it
        {"[a", "", "", ""},
        {"[a]", "a", "", ""},            // nothing after the section
        {"[a]x", "a", "", ""},
        {"]", "", "", ""},               // position 0 is skipped unchecked
        {"x]y]z]w]", "", "", ""},        // so is the character before each field
        {"xa]-b]-c]", "a", "b", "c"},
        {"", "", "", ""},
    };
    for (const auto& row : rows) {
        const CParameterFile::Fields fields = CParameterFile::SplitLine(QByteArrayView(row.line));
        EXPECT_EQ(fields.section, QByteArrayView(row.section)) << row.line;
        EXPECT_EQ(fields.key, QByteArrayView(row.key)) << row.line;
        EXPECT_EQ(fields.value, QByteArrayView(row.value)) << row.line;
    }
}
