#include "motor/AcceleratingRamp.h"
#include "params/BLDCParameters.h"
#include "store/ParameterFile.h"
#include "store/ParameterText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

const ParameterTable& table()
{
    return CAcceleratingRamp::FileTable();
}

const QByteArray kHead = "[Motor Properties\\Accelerating Ramp\\Table][Value";

// What the reader given the table makes of the content, against the same content read with
// every line kept and the table read from its lines afterwards: entries, the settings' lines,
// and what the load's warning is made of.
void expectSameAsLineByLine(const QByteArray& content, const char* why)
{
    const CParameterFile scanned(content, CBLDCParameters::FileTables());
    const CParameterFile lines(content);
    EXPECT_EQ(scanned.Entries(table()), lines.Entries(table())) << why;
    EXPECT_EQ(scanned.FindValue("Motor Properties\\Accelerating Ramp", "Nb Points"),
              lines.FindValue("Motor Properties\\Accelerating Ramp", "Nb Points"))
        << why;
    EXPECT_EQ(scanned.FindValue("System Properties", "PWM Frequency"), lines.FindValue("System Properties", "PWM Frequency"))
        << why;
    EXPECT_EQ(scanned.HasNul(), content.contains('\0')) << why;
    EXPECT_EQ(ParameterText::LoadWarning(QStringLiteral("f"), scanned), ParameterText::LoadWarning(QStringLiteral("f"), lines))
        << why;
}

// Lines of indexes from to to - 1 as the tool writes them, each value below 0x10000 as the
// accelerating table's are, so that whole decades of them are read ten lines at once.
QByteArray writtenLines(int from, int to, const char* lineBreak = "\r\n")
{
    QByteArray lines;
    for (int i = from; i < to; ++i)
        lines += kHead + QByteArray::number(i) + "][0x" + QByteArray::number((uint32_t(i) * 40503u) & 0xffffu, 16).rightJustified(8, '0')
            + "]" + lineBreak;
    return lines;
}

} // namespace

TEST(ParameterFile, DecadesOfLinesAsWrittenAndTheirEdgesReadAlike)
{
    QByteArray upper = writtenLines(0, 40);
    for (const char* digit : {"a", "b", "c", "d", "e", "f"})
        upper.replace(QByteArray("0x0000") + digit, QByteArray("0x0000") + QByteArray(digit).toUpper());
    const struct {
        const char* why;
        QByteArray lines;
    } rows[] = {
        {"CR LF", writtenLines(0, 250)},
        {"LF", writtenLines(0, 250, "\n")},
        {"CR alone", writtenLines(0, 250, "\r")},
        {"across the digit counts", writtenLines(0, 1030, "\n")},
        {"capital digits", upper},
        // The highest index the table holds is 65534: its last decade is cut short.
        {"the last decades of the table", kHead + "65499][0x1]\n" + writtenLines(65500, 65540)},
        {"a table that begins inside a decade", kHead + "14][0x1]\n" + writtenLines(15, 60)},
        {"a table read twice", writtenLines(0, 40) + writtenLines(0, 40) + writtenLines(40, 60)},
        {"line breaks mixed within a decade", writtenLines(0, 23) + writtenLines(23, 24, "\n") + writtenLines(24, 50)},
        {"a value of eight digits", writtenLines(0, 25) + kHead + "25][0x12345678]\r\n" + writtenLines(26, 50)},
        {"a decade out of order", writtenLines(0, 20) + writtenLines(30, 40) + writtenLines(20, 30) + writtenLines(40, 50)},
    };
    for (const auto& row : rows)
        expectSameAsLineByLine(row.lines, row.why);
}

TEST(ParameterFile, EveryByteOfALineInADecadeCounts)
{
    // Each byte of a line in the middle of a decade, and of the last line of one, changed to
    // bytes the form hangs on; and the content cut short at every length near its end.
    const QByteArray before = writtenLines(0, 25);
    const QByteArray after = writtenLines(26, 60);
    for (const int index : {25, 39}) {
        const QByteArray line = writtenLines(index, index + 1);
        const QByteArray rest = index == 25 ? after : writtenLines(40, 60);
        const QByteArray start = index == 25 ? before : writtenLines(0, 39);
        for (qsizetype at = 0; at < line.size(); ++at)
            for (const char byte : {'x', '\0', '0', '9', 'F', 'g', ']', '[', '\n', '\r'}) {
                QByteArray changed = line;
                changed[at] = byte;
                const std::string why = "line " + std::to_string(index) + ", byte " + std::to_string(at) + " made "
                    + std::to_string(int(byte));
                expectSameAsLineByLine(start + changed + rest, why.c_str());
                if (HasFailure())
                    return;
            }
    }
    const QByteArray whole = writtenLines(0, 40, "\n");
    for (qsizetype cut = whole.size() - 200; cut <= whole.size(); ++cut) {
        expectSameAsLineByLine(whole.left(cut), "cut short");
        if (HasFailure())
            return;
    }
}

TEST(ParameterFile, TableLinesAsTheToolWritesThemAndEveryOtherFormReadAlike)
{
    const struct {
        const char* why;
        QByteArray lines;
    } rows[] = {
        {"as written, CR LF", kHead + "0][0x0000abcd]\r\n" + kHead + "1][0x0000ABCD]\r\n" + kHead + "2][0x12345678]\r\n"},
        {"LF, no final break", kHead + "0][0x00000001]\n" + kHead + "1][0x00000002]"},
        {"CR alone", kHead + "0][0x00000001]\r" + kHead + "1][0x00000002]\r" + kHead + "2][0x00000003]\r" + kHead + "3][0x4]"},
        // the bytes just before and after the digits' ranges, last of eight
        {"bytes next to the digits", kHead + "0][0x0000001/]\n" + kHead + "1][0x0000001:]\n" + kHead + "2][0x0000001`]\n"
                                         + kHead + "3][0x0000001@]\n" + kHead + "4][0x0000001g]\n" + kHead + "5][0x0000001G]\n"
                                         + kHead + "6][0x0000001\xb0]\n" + kHead + "7][0x0000001\x01]\n" + kHead
                                         + "8][0x0000001\xe6]\n" + kHead + "9][0x0000001\xc6]\n" + kHead + "10][0x:0000001]\n"},
        {"other lengths and forms of value", kHead + "0][0x1]\n" + kHead + "1][123456789]\n" + kHead + "2][0x]\n" + kHead
                                                 + "3][ 0x5]\n" + kHead + "4][-0x5]\n" + kHead + "5][]\n" + kHead + "6][0x5\n"
                                                 + kHead + "7][00000000f]\n" + kHead + "8][0x00000001 ]\n"},
        {"indexes the tool does not write", kHead + "01][0x1]\n" + kHead + "+2][0x2]\n" + kHead + "123456][0x3]\n" + kHead
                                                + "65535][0x4]\n" + kHead + "99999][0x5]\n" + kHead + "][0x6]\n" + kHead + "7\n"},
        {"first line of an index wins", kHead + "0][]\n" + kHead + "0][0x5]\n" + kHead + "1][zz]\n" + kHead + "1][0x6]\n"},
        {"out of order", kHead + "5][0x5]\n" + kHead + "2][0x2]\n" + kHead + "9][0x9]\n" + kHead + "10][0x10]\n"},
        {"other bytes where the form skips one",
         "x" + kHead.mid(1) + "0][0x1]\n" + kHead.left(41) + "]x" + kHead.mid(43) + "1][0x2]\n" + kHead + "2]x0x3]\n"},
        {"NUL bytes", kHead + "0][0x1]\r\0\n" + kHead + "1][0x2\0]\n" + kHead + QByteArray("2][0x3]\0", 8) + "\n"},
        {"after the value's ]", kHead + "0][0x00000001]]x\r\n" + kHead + "1][0x00000002]\r\r\n" + kHead + "2][0x00000003]"},
        {"a line that ends early", kHead + "0][0x00000001]\r\n" + kHead + "1][0x0000"},
        {"other sections between", kHead + "0][0x1]\n[System Properties][PWM Frequency][0x10]\n" + kHead + "1][0x2]\n"
                                       + "[Motor Properties\\Accelerating Ramp][Nb Points][0x3]\n" + kHead + "2][0x3]\n"},
        {"a key that only begins like an entry", kHead.left(43) + "[Val][0x1]\n" + kHead + "1x][0x2]\n" + kHead + "1][0x3]\n"},
        // Runs of lines as written, broken by one that differs in a byte of each part the
        // written form compares in blocks, and the lines near the end of the content.
        {"a run broken in the head", kHead + "0][0x00000001]\r\n" + kHead + "1][0x00000002]\r\n" + "[motor" + kHead.mid(6)
                                         + "2][0x00000003]\r\n" + kHead.left(20) + "x" + kHead.mid(21) + "3][0x00000004]\r\n"
                                         + kHead.left(47) + "W4][0x00000005]\r\n" + kHead + "5][0x00000006]\r\n" + kHead
                                         + "6][0x00000007]\r\n"},
        {"a run broken after the index", kHead + "0][0x00000001]\n" + kHead + "1][0X00000002]\n" + kHead + "2]]0x00000003]\n"
                                             + kHead + "3][1x00000004]\n" + kHead + "4][0x000000050]\n" + kHead
                                             + "5][0x0000006]\n" + kHead + "6][0x00000007]\n" + kHead + "7][0x00000008]\n"},
        {"a run broken in the line break", kHead + "0][0x00000001]\r\n" + kHead + "1][0x00000002]\n" + kHead
                                               + "2][0x00000003]\r" + kHead + "3][0x00000004]\r\r\n" + kHead
                                               + "4][0x00000005]\n\r\n" + kHead + "5][0x00000006]\r\n" + kHead
                                               + "6][0x00000007]\r\n"},
        {"a run out of order", kHead + "0][0x00000001]\n" + kHead + "1][0x00000002]\n" + kHead + "3][0x00000003]\n" + kHead
                                   + "2][0x00000004]\n" + kHead + "3][0x00000005]\n" + kHead + "4][0x00000006]\n" + kHead
                                   + "1][0x00000007]\n" + kHead + "5][0x00000008]\n" + kHead + "6][0x00000009]\n"},
        {"the last indexes of the table", kHead + "65533][0x00000001]\n" + kHead + "65534][0x00000002]\n" + kHead
                                              + "65535][0x00000003]\n" + kHead + "65536][0x00000004]\n" + kHead
                                              + "65534][0x00000005]\n"},
    };
    for (const auto& row : rows)
        expectSameAsLineByLine(row.lines, row.why);
}

TEST(ParameterFile, MutatedTablesReadAlike)
{
    // A table as the tool writes it, each copy with a few bytes changed to those its form
    // hangs on.
    QByteArray written = "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000190]\r\n";
    for (int i = 0; i < 400; ++i)
        written += kHead + QByteArray::number(i) + "][0x" + QByteArray::number(0x10000 + i * 97, 16).rightJustified(8, '0') + "]\r\n";
    const char bytes[] = {'\0', '\r', '\n', ']', '[', '0', 'x', 'X', '9', 'a', 'f', 'F', 'g', ' ', '-', '\xff', '/', ':'};
    // The same with values below 0x10000, read in whole decades where no byte changed.
    const QByteArray decades = "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000190]\r\n" + writtenLines(0, 400);
    std::mt19937 random(7);
    for (int round = 0; round < 600; ++round) {
        QByteArray content = round % 2 == 0 ? written : decades;
        for (int change = 0; change < 4; ++change) {
            const auto at = qsizetype(random() % uint32_t(content.size()));
            const char byte = bytes[random() % sizeof bytes];
            if (random() % 3 == 0)
                content.insert(at, byte);
            else
                content[at] = byte;
        }
        expectSameAsLineByLine(content, "mutated table");
        if (HasFailure())
            return;
    }
}

TEST(ParameterFile, EntriesOfATableAsTheToolWritesIt)
{
    QByteArray content;
    for (int i = 0; i < 1200; ++i)
        content += kHead + QByteArray::number(i) + "][0x" + QByteArray::number(0xfff00 + i, 16).rightJustified(8, '0') + "]\r\n";
    content += kHead + "65534][0x0000beef]\r\n";
    const CParameterFile file(content, CBLDCParameters::FileTables());
    const TableEntries& entries = file.Entries(table());
    ASSERT_EQ(entries.size(), 65535u);
    for (int i = 0; i < 1200; ++i)
        ASSERT_EQ(entries[size_t(i)], (0xfff00 + i) & 0xffff) << i; // the low 16 bits
    EXPECT_EQ(entries[1200], -1);
    EXPECT_EQ(entries[65534], 0xbeef);
    // Entry lines are the table's alone: they are no settings.
    EXPECT_TRUE(file.FindValue("Motor Properties\\Accelerating Ramp\\Table", "Value1").isEmpty());
    EXPECT_EQ(file.Found(), 0);
}
