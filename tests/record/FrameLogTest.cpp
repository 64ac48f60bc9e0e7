#include "support/LinkTestSupport.h"

#include "record/FrameLog.h"
#include "record/FrameText.h"

#include <cctype>

namespace {

struct Entry {
    FrameKind kind;
    QString meaning;
    QString hex;
};

struct FrameCase {
    const char* name;
    LinkDirection direction;
    QStringList deliveries; // hex, one delivery (or one write) each
    std::vector<Entry> entries;
};

QString run256(const char* head)
{
    QString hex = QLatin1String(head);
    for (int i = 0; i < 256; ++i)
        hex += QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
    return hex;
}

const LinkDirection rx = LinkDirection::Received;
const LinkDirection tx = LinkDirection::Sent;

// Each row on a fresh log of a set at its defaults, the clock "10MHz", one pole pair and a
// Timer13 period of 1874.
const FrameCase kCases[] = {
    {"status", rx, {"ff020103"}, {{FrameKind::Status, "Status: Running, Locked", "ff 02 01 03"}}},
    {"stopped by the user", rx, {"ff020000"}, {{FrameKind::Status, "Status: Stopped, User Stop", "ff 02 00 00"}}},
    {"speed", rx, {"ff1303e807"}, {{FrameKind::Speed, "Speed 2930 rpm", "ff 13 03 e8 07"}}},
    {"standstill", rx, {"ff13ffff07"}, {{FrameKind::Speed, "Speed 0 rpm (standstill)", "ff 13 ff ff 07"}}},
    {"control value", rx, {"ff2203a9"}, {{FrameKind::ControlValue, "Control value 937 (duty cycle 50.0 %)", "ff 22 03 a9"}}},
    {"state report", rx, {"ff4301029c"}, {{FrameKind::StateReport, "Commutation state 2 (1, 156)", "ff 43 01 02 9c"}}},
    {"end of the record log", rx, {"ffe0"}, {{FrameKind::EndOfRecord, "End of record log", "ff e0"}}},
    {"a frame in two deliveries is one entry", rx, {"ff13", "03e807"}, {{FrameKind::Speed, "Speed 2930 rpm", "ff 13 03 e8 07"}}},
    {"bytes before a frame are outside frames", rx, {"1234ff020103"},
     {{FrameKind::Outside, "Bytes outside frames (2)", "12 34"}, {FrameKind::Status, "Status: Running, Locked", "ff 02 01 03"}}},
    {"bytes after a frame, to the end of the delivery", rx, {"ff020000abcd", "ef"},
     {{FrameKind::Status, "Status: Stopped, User Stop", "ff 02 00 00"},
      {FrameKind::Outside, "Bytes outside frames (2)", "ab cd"},
      {FrameKind::Outside, "Bytes outside frames (1)", "ef"}}},
    {"FF inside a frame is data", rx, {"ff12ff01"}, {{FrameKind::OtherMessage, "Message 0x10 too short to read (2 bytes)", "ff 12 ff 01"}}},
    {"short status", rx, {"ff0105"}, {{FrameKind::OtherMessage, "Message 0x00 too short to read (1 byte)", "ff 01 05"}}},
    {"empty extended message", rx, {"ff0f0000"}, {{FrameKind::OtherMessage, "Message 0x00 too short to read (0 bytes)", "ff 0f 00 00"}}},
    {"extended record buffer", rx, {run256("ffff0100")},
     {{FrameKind::RecordBuffer, "Record buffer, 256 bytes", run256("ffff0100")}}},
    {"a type the tool does not read", rx, {"ff3107"}, {{FrameKind::OtherMessage, "Message 0x30, 1 byte", "ff 31 07"}}},
    {"stop", tx, {"ff00"}, {{FrameKind::Command, "Stop", "ff 00"}}},
    {"one write of several frames", tx, {"ff00ff2400010100ff00ff10"},
     {{FrameKind::Command, "Stop", "ff 00"},
      {FrameKind::Command, "Modes: Hall sensors, record on, diagnosis on, comparators off", "ff 24 00 01 01 00"},
      {FrameKind::Command, "Stop", "ff 00"},
      {FrameKind::Command, "Start", "ff 10"}}},
    {"parameter write", tx, {"ffc50e00000028"}, {{FrameKind::ParameterWrite, "Parameter write: index 14 = 0x0028", "ff c5 0e 00 00 00 28"}}},
    {"parameter write with a sub-index", tx, {"ffc50200050123"},
     {{FrameKind::ParameterWrite, "Parameter write: index 2, sub-index 5 = 0x0123", "ff c5 02 00 05 01 23"}}},
    {"nudges, start-up and record request", tx, {"ff420012ff520000ff60fff0"},
     {{FrameKind::Command, "Increase control value by 18", "ff 42 00 12"},
      {FrameKind::Command, "Decrease control value by 0", "ff 52 00 00"},
      {FrameKind::Command, "Start-up", "ff 60"},
      {FrameKind::Command, "Record request", "ff f0"}}},
};

class FrameLogTest : public ::testing::TestWithParam<FrameCase> {};

} // namespace

TEST_P(FrameLogTest, CutsTheBytesIntoFramesAndNamesThem)
{
    const FrameCase& row = GetParam();
    CBLDCParameters set;
    LoadDefaults(set);
    set.m_strClock = QStringLiteral("10MHz");
    set.m_nPolePairs = 1;
    set.m_nTimer13Period = 1874;
    CFrameLog log(set);
    log.PortOpened(QStringLiteral("COM1 (/dev/pts/9)"), 1000);
    qint64 us = 1500;
    for (const QString& delivery : row.deliveries)
        log.Add(row.direction, QByteArray::fromHex(delivery.toLatin1()), us += 100);

    ASSERT_EQ(log.End() - log.Begin(), row.entries.size() + 1);
    EXPECT_EQ(FrameText::Meaning(log.At(log.Begin())), QStringLiteral("Port opened: COM1 (/dev/pts/9)"));
    for (size_t i = 0; i < row.entries.size(); ++i) {
        SCOPED_TRACE(i);
        const LinkFrame& frame = log.At(log.Begin() + 1 + i);
        EXPECT_EQ(frame.kind, row.entries[i].kind);
        EXPECT_EQ(frame.direction, row.direction);
        EXPECT_EQ(FrameText::Meaning(frame), row.entries[i].meaning);
        const QString hex = row.entries[i].hex.contains(QLatin1Char(' ')) ? row.entries[i].hex
                                                                         : FrameText::Hex(QByteArray::fromHex(row.entries[i].hex.toLatin1()));
        EXPECT_EQ(FrameText::Hex(frame.bytes), hex);
    }
    // Time since the port opened, of the delivery that brought the frame's first byte.
    EXPECT_EQ(log.At(log.Begin() + 1).us, 600);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameLogTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(FrameLog, KeepsTheNewestEntriesAndTheMeaningOfTheirMoment)
{
    CBLDCParameters set;
    LoadDefaults(set);
    set.m_strClock = QStringLiteral("10MHz");
    set.m_nPolePairs = 1;
    CFrameLog log(set, 3);
    const QByteArray speed = QByteArray::fromHex("ff1303e807");
    log.Add(LinkDirection::Received, speed, 10);
    set.m_nPolePairs = 2; // the user changed the motor between two reports
    log.Add(LinkDirection::Received, speed, 20);
    EXPECT_EQ(FrameText::Meaning(log.At(0)), QStringLiteral("Speed 2930 rpm"));
    EXPECT_EQ(FrameText::Meaning(log.At(1)), QStringLiteral("Speed 1465 rpm"));

    for (int i = 0; i < 3; ++i)
        log.Add(LinkDirection::Sent, QByteArray::fromHex("ff00"), 30 + i);
    EXPECT_EQ(log.Begin(), 2u);
    EXPECT_EQ(log.End(), 5u);
    EXPECT_FALSE(log.Holds(1));
    EXPECT_EQ(log.At(2).kind, FrameKind::Command);

    // Cleared with a frame under way: its end still makes one frame.
    log.Add(LinkDirection::Received, QByteArray::fromHex("ff0201"), 40);
    log.Clear();
    EXPECT_EQ(log.Begin(), log.End());
    log.Add(LinkDirection::Received, QByteArray::fromHex("03"), 50);
    ASSERT_EQ(log.End() - log.Begin(), 1u);
    EXPECT_EQ(FrameText::Line(log.At(log.Begin())).simplified(),
              QStringLiteral("0.000 rx Status: Running, Locked ff 02 01 03"));
}

// A frame cut off by its port going away is dropped and counted; the next port's first frame is
// listed whole, as the link's receiver reads it.
TEST(FrameLog, AFrameCutOffByTheLostPortIsCountedAndTheNextPortStartsClean)
{
    CBLDCParameters set;
    LoadDefaults(set);
    CFrameLog log(set);
    log.PortOpened(QStringLiteral("COM1 (/dev/pts/9)"), 0);
    log.Add(LinkDirection::Received, QByteArray::fromHex("ff0fffff0102030405060708090a"), 10);
    log.PortClosed(20);
    EXPECT_EQ(log.CutFrames(), 1u);
    log.PortOpened(QStringLiteral("COM1 (/dev/pts/10)"), 30);
    log.Add(LinkDirection::Received, QByteArray::fromHex("ff020104"), 40);
    EXPECT_EQ(log.CutFrames(), 1u);
    const LinkFrame& last = log.At(log.End() - 1);
    EXPECT_EQ(last.kind, FrameKind::Status);
    EXPECT_EQ(FrameText::Hex(last.bytes), QStringLiteral("ff 02 01 04"));
    // Closing between frames cuts nothing.
    log.PortClosed(50);
    EXPECT_EQ(log.CutFrames(), 1u);
}
