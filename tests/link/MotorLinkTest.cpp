#include "support/LinkTestSupport.h"

#include "link/TraceFailure.h"
#include "platform/Message.h"

#include "support/FullDisk.h"

#include <QCoreApplication>
#include <QDir>

#include <optional>

namespace {

// One input and what it must produce. An empty debug text still expects the file to exist, because
// ReadFile gives "<missing>" for an absent one and that would not compare equal.
struct ReceiverCase {
    const char* name;
    QByteArray bytes;
    QStringList calls;
    QByteArray debug; // "debug.txt", CR LF
    // 1 is sensorless, where a record buffer arrives as flags; 0 is Hall sensors, where it arrives
    // as a curve of 16-bit steps.
    int bldcMode = 1;
    bool diagnosis = false;
    const char* clock = "10MHz";
};

// Appends count bytes that rise by one from first, to fill long frames without spelling them out.
QByteArray withData(QByteArray head, int count, int first)
{
    // The mask wraps the count at a byte: starting at 0xFE the data runs FE FF 00 01, which is why
    // the 256-byte status reports 254 and 255.
    for (int i = 0; i < count; ++i)
        head.append(char((first + i) & 0xFF));
    return head;
}

// After the FF start byte, the next byte holds the type in its high half and the data length in
// its low half; a low half of F means that a two-byte length follows, high byte first. FF 13 03 E8
// 07 is thus type 1 with three data bytes. The duty cycle is the share of the period that the
// control value leaves: with a period of 1874, 937 gives 50.00 and 2000 gives (1874 - 2000) /
// 1874, or -6.72.
const ReceiverCase kCases[] = {
    {"status", Bytes({0xFF, 0x02, 0x01, 0x03}), {"SetMotorStatus(1,3)"}, "Motor Status : 1 3\r\n"},
    {"noise before a frame is skipped", Bytes({0x12, 0x34, 0xFF, 0x02, 0x01, 0x03}), {"SetMotorStatus(1,3)"},
     "Motor Status : 1 3\r\n"},
    {"speed at 10MHz", Bytes({0xFF, 0x13, 0x03, 0xE8, 0x07}), {"SetSpeed(2929.69)"},
     "Motor Speed : 3 232 2929.687500\r\n"},
    {"speed at 10.667MHz", Bytes({0xFF, 0x13, 0x03, 0xE8, 0x07}), {"SetSpeed(3125.00)"},
     "Motor Speed : 3 232 3125.000000\r\n", 1, false, "10.667MHz"},
    {"speed FFFF is standstill", Bytes({0xFF, 0x13, 0xFF, 0xFF, 0x07}), {"SetSpeed(0.00)"},
     "Motor Speed : 255 255 0.000000\r\n"},
    {"control value half the period", Bytes({0xFF, 0x22, 0x03, 0xA9}), {"SetDutyCycle(50.00)"},
     "Control Value : 3 169 937\r\n"},
    {"control value above the period", Bytes({0xFF, 0x22, 0x07, 0xD0}), {"SetDutyCycle(-6.72)"},
     "Control Value : 7 208 2000\r\n"},
    // By the frame layout this is a speed message of two bytes: too short to act on.
    {"FF 12 FF 01 is a short speed message", Bytes({0xFF, 0x12, 0xFF, 0x01}), {}, ""},
    {"short status", Bytes({0xFF, 0x01, 0x05}), {}, ""},
    {"a cut frame takes the next bytes, FF included", Bytes({0xFF, 0x03, 0x01, 0xFF, 0x02, 0xFF, 0x02, 0x00, 0x00}),
     {"SetMotorStatus(1,255)", "SetMotorStatus(0,0)"}, "Motor Status : 1 255\r\nMotor Status : 0 0\r\n"},
    {"empty extended message", Bytes({0xFF, 0x0F, 0x00, 0x00, 0x02, 0x01, 0xFF, 0x02, 0x00, 0x02}),
     {"SetMotorStatus(0,2)"}, "Motor Status : 0 2\r\n"},
    {"extended status of 256 bytes", withData(Bytes({0xFF, 0x0F, 0x01, 0x00}), 256, 0xFE), {"SetMotorStatus(254,255)"},
     "Motor Status : 254 255\r\n"},
    {"extended record buffer, sensorless", withData(Bytes({0xFF, 0xFF, 0x01, 0x00}), 256, 0xFF),
     {"SetRecordFlags(256:ff 00 01 02)"}, "Record buffer : 256 255 0\r\n"},
    {"largest extended length", withData(Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 65535, 0),
     {"SetRecordFlags(65535:00 01 02 03)"}, "Record buffer : 65535 0 1\r\n"},
    {"state report in diagnosis mode", Bytes({0xFF, 0x43, 0x01, 0x02, 0x9C}), {"SetDiagnosisState(1,1,2,156)"}, "", 1,
     true},
    {"state report outside diagnosis mode", Bytes({0xFF, 0x43, 0x01, 0x02, 0x9C}), {}, ""},
    {"short state report", Bytes({0xFF, 0x42, 0x01, 0x02}), {}, "", 1, true},
    {"record buffer, Hall sensors", Bytes({0xFF, 0xF4, 0x12, 0x34, 0x56, 0x78}), {"AddRecordedCurve(2:4660 22136)"},
     "Record buffer : 4 18 52\r\n", 0},
    {"odd record buffer, Hall sensors", Bytes({0xFF, 0xF3, 0x12, 0x34, 0x56}), {"AddRecordedCurve(2:4660 22016)"},
     "Record buffer : 3 18 52\r\n", 0},
    {"one-byte record buffer", Bytes({0xFF, 0xF1, 0x07}), {"SetRecordFlags(1:07)"}, "Record buffer : 1 7 0\r\n"},
    {"empty record buffer", Bytes({0xFF, 0xF0}), {}, ""},
    {"unknown types are ignored", Bytes({0xFF, 0x33, 0x01, 0x02, 0x03, 0xFF, 0x91, 0x00, 0xFF, 0xA0}), {}, ""},
};

// A link fed by hand, on a parameter set of the test's own.
class MotorLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading comes first, since it would overwrite the two values pinned below. Speeds are
        // divided by the pole pairs, and 1874 makes a control value of 937 exactly half.
        LoadDefaults(m_set);
        m_set.m_nPolePairs = 1;
        m_set.m_nTimer13Period = 1874;
    }

    CBLDCParameters m_set;

    // Hands over one byte per call, so the link has to carry a half-received frame from one call
    // to the next.
    static void Feed(CMotorLink& link, const QByteArray& bytes)
    {
        // char may be signed; the cast keeps 0xFF at 255.
        for (const char byte : bytes)
            link.ProcessLinkByte(uint8_t(byte));
    }
};

} // namespace

TEST_F(MotorLink, DecodesTheBoardsMessages)
{
    // The rows share one parameter set, so clock, mode and diagnosis are written for each row,
    // defaults included; otherwise a row would inherit them from the one before.
    for (const ReceiverCase& row : kCases) {
        SCOPED_TRACE(row.name);
        m_set.m_strClock = QString::fromLatin1(row.clock);
        m_set.m_nBldcMode = row.bldcMode;
        m_set.m_bDiagnosisMode = row.diagnosis;
        QStringList calls;
        {
            // The link holds a plain pointer to the sink, so the sink is declared first and
            // destroyed last.
            CFileTraces traces;
            CMotorLink link(nullptr, m_set, &traces);
            CLinkRecorder recorder(link);
            Feed(link, row.bytes);
            // Short and unknown frames must also be consumed to their stated length, leaving the
            // framer ready for the next FF.
            EXPECT_EQ(link.Framer().m_rxState, CLinkFramer::WaitStart);
            // Copied out because the recorder ends with this block, while the comparison follows
            // it.
            calls = recorder.calls;
        }
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(ReadFile(QStringLiteral("debug.txt")), row.debug);
    }
}

TEST_F(MotorLink, ControlValueIsKeptAndStatusWaitsForAllItsBytes)
{
    CMotorLink link(nullptr, m_set, nullptr);
    CLinkRecorder recorder(link);
    // A full control value frame, then a status that announces two bytes and brings one. The
    // status must not be reported yet, and the framer stays in its data state.
    Feed(link, Bytes({0xFF, 0x22, 0x03, 0xA9, 0xFF, 0x02, 0x01}));
    EXPECT_EQ(m_set.m_nControlValue, 937);
    EXPECT_EQ(recorder.calls, QStringList{QStringLiteral("SetDutyCycle(50.00)")});
    EXPECT_EQ(link.Framer().m_rxState, CLinkFramer::Data);
    // A status is stored in the parameter set by the link itself.
    link.ProcessLinkByte(0x02);
    EXPECT_EQ(m_set.m_nMotorStatus, 1);
    EXPECT_EQ(m_set.m_nMotorState, 2);
}

TEST_F(MotorLink, ByteTracesBreakEvery32BytesAcrossFrames)
{
    // 36 bytes: nine status frames. "rs232.txt" breaks after byte 32 wherever it falls;
    // "test.txt" is one line.
    QByteArray bytes;
    // The last data byte counts up, so the frames differ and the order of the debug lines can be
    // told.
    for (int i = 0; i < 9; ++i)
        bytes += Bytes({0xFF, 0x02, 0x00, i});
    {
        CFileTraces traces;
        CMotorLink link(nullptr, m_set, &traces);
        Feed(link, bytes);
    }
    QByteArray expected;
    for (int i = 0; i < bytes.size(); ++i) {
        expected += QByteArray("0x") + QByteArray(1, bytes[i]).toHex() + ' ';
        // Index 31 is the 32nd byte. The break follows that byte's trailing space, and the four
        // bytes after it end without a break.
        if (i == 31)
            expected += "\r\n";
    }
    EXPECT_EQ(ReadFile(QStringLiteral("rs232.txt")), expected);
    EXPECT_TRUE(ReadFile(QStringLiteral("debug.txt")).startsWith("Motor Status : 0 0\r\nMotor Status : 0 1\r\n"));
}

TEST_F(MotorLink, HallRecordBufferIsDumped)
{
    // A dump line shows three bytes and moves on by two; bytes past the end of the buffer appear
    // as 0x00. The time is the first two bytes as a number, scaled by the clock: 0x1234 is 4660,
    // which gives 0.015906 at 10MHz and 0.014912 at 10.667MHz.
    struct Dump {
        const char* clock;
        QByteArray bytes;
        QByteArray expected;
    };
    const Dump dumps[] = {
        {"10MHz", Bytes({0xFF, 0xF4, 0x12, 0x34, 0x56, 0x78}),
         "0x12 0x34 0x56 globaltime: 0x1234\tstate: 0x56\ttime: 0.015906\r\n"
         "0x56 0x78 0x00 globaltime: 0x5678\tstate: 0x00\ttime: 0.075558\r\n"},
        {"10.667MHz", Bytes({0xFF, 0xF3, 0x12, 0x34, 0x56}),
         "0x12 0x34 0x56 globaltime: 0x1234\tstate: 0x56\ttime: 0.014912\r\n"
         "0x56 0x00 0x00 globaltime: 0x5600\tstate: 0x00\ttime: 0.070451\r\n"},
    };
    m_set.m_nBldcMode = 0;
    for (const Dump& dump : dumps) {
        SCOPED_TRACE(dump.clock);
        m_set.m_strClock = QString::fromLatin1(dump.clock);
        CFileTraces traces;
        CMotorLink link(nullptr, m_set, &traces);
        Feed(link, dump.bytes);
        // Read while the sink is still alive, so the dump has to be on disk once the last byte is
        // handled. The second pass also shows that a new dump replaces the old one.
        EXPECT_EQ(ReadFile(QStringLiteral("DebugBuffer.txt")), dump.expected);
    }

    // Sensorless buffers are flags, never dumped.
    QFile::remove(TestEnv::WorkDir() + QStringLiteral("/DebugBuffer.txt"));
    m_set.m_nBldcMode = 1;
    CFileTraces traces;
    CMotorLink link(nullptr, m_set, &traces);
    Feed(link, Bytes({0xFF, 0xF2, 0x00, 0x01}));
    // The file was removed just before, so its absence shows that this buffer wrote none.
    EXPECT_FALSE(QFile::exists(TestEnv::WorkDir() + QStringLiteral("/DebugBuffer.txt")));
}

TEST_F(MotorLink, AnswersToAClosedPortAreReportedOnceTheEventLoopRunsNotThrown)
{
    // Held in an optional so that the binding to the set can be ended halfway through while the
    // link lives on.
    std::optional<CBoardLink> closed(std::in_place, m_set); // bound, never opened
    CFileTraces traces;
    CMotorLink link(nullptr, m_set, &traces);
    link.ProcessLinkByte(0xFF);
    // E0 has a length of zero, so this byte completes the frame and the link tries to answer
    // within this very call. The debug line is written although the answer cannot go out.
    EXPECT_NO_THROW(link.ProcessLinkByte(0xE0));
    EXPECT_EQ(ReadFile(QStringLiteral("debug.txt")), QByteArray("End hall log \r\n"));
    // So is the nudge of a locked motor.
    EXPECT_NO_THROW(Feed(link, Bytes({0xFF, 0x02, 0x01, 0x04})));
    // Never from inside the dispatch of a message: once the event loop is back.
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    // One message for the answer to E0 and one for the nudge. Waiting for at least two and then
    // asserting exactly two catches a surplus report too.
    ASSERT_TRUE(QTest::qWaitFor([] { return TestEnv::Messages().messages.size() >= 2; }, 5000));
    ASSERT_EQ(TestEnv::Messages().messages.size(), 2u);
    for (const RecordedMessage& message : TestEnv::Messages().messages) {
        EXPECT_EQ(message.caption, QStringLiteral("Error"));
        EXPECT_TRUE(message.text.endsWith(QStringLiteral(" is not open."))) << message.text.toStdString();
    }

    // Without any port there is nobody to answer, and nothing to report.
    TestEnv::Messages().Clear();
    // Ends the set's port. The same link must now find nobody to send to, instead of using the
    // port it had before.
    closed.reset();
    Feed(link, Bytes({0xFF, 0xE0, 0xFF, 0x02, 0x01, 0x04}));
    QCoreApplication::processEvents(); // what would have been reported
    EXPECT_TRUE(TestEnv::Messages().messages.empty());
    EXPECT_EQ(m_set.m_nMotorState, 4);
}

TEST_F(MotorLink, TracesThatCannotBeOpenedAreSkippedAndToldOnce)
{
    // The warning is given once until it is rearmed, so one raised by an earlier test would
    // otherwise silence this one.
    TraceFailure::Rearm();
    // A folder in the way of every trace file.
    for (const char* name : {"rs232.txt", "debug.txt", "DebugBuffer.txt"}) {
        // mkdir fails where a file of that name exists, so a trace left by an earlier test has to
        // go first. A folder cannot be opened for writing, not even by root.
        QFile::remove(TestEnv::WorkDir() + QLatin1Char('/') + QLatin1String(name));
        QDir(TestEnv::WorkDir()).mkdir(QString::fromLatin1(name));
    }
    // Hall mode, so that the record buffer below tries to write its dump as well.
    m_set.m_nBldcMode = 0;
    m_set.m_strClock = QStringLiteral("10MHz");
    CFileTraces traces;
    CMotorLink link(nullptr, m_set, &traces);
    CLinkRecorder recorder(link);
    Feed(link, Bytes({0xFF, 0x02, 0x01, 0x01, 0xFF, 0xF2, 0x00, 0x10}));
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("SetMotorStatus(1,1)"), QStringLiteral("AddRecordedCurve(1:16)")}));
    // Three trace files are blocked, yet there is a single message, and it names rs232.txt.
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("The trace rs232.txt cannot be written: ")))
        << TestEnv::Messages().messages[0].text.toStdString();
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.endsWith(QStringLiteral("\nThe link goes on without it.")));
    EXPECT_EQ(TestEnv::Messages().messages[0].caption, QStringLiteral("Warning"));
    // Clears the names again, or later tests could not open their traces.
    for (const char* name : {"rs232.txt", "debug.txt", "DebugBuffer.txt"})
        QDir(TestEnv::WorkDir()).rmdir(QString::fromLatin1(name));
}

TEST_F(MotorLink, TracesGoToTheSinkItIsGivenAndNowhereWithoutOne)
{
    m_set.m_nBldcMode = 0;
    m_set.m_strClock = QStringLiteral("10MHz");
    const QByteArray input = Bytes({0xFF, 0x02, 0x01, 0x03, 0xFF, 0xF2, 0x12, 0x34});

    // Outlives the link, because its contents are checked after the link is gone.
    CMemoryTraces traces;
    {
        CMotorLink link(nullptr, m_set, &traces);
        Feed(link, input);
    }
    EXPECT_EQ(traces.bytes, "0xff 0x02 0x01 0x03 0xff 0xf2 0x12 0x34 ");
    // A sink receives bare line feeds; the CR LF seen in the files is added by the file traces.
    EXPECT_EQ(traces.debug, "Motor Status : 1 3\nRecord buffer : 2 18 52\n");
    EXPECT_EQ(traces.dump, "0x12 0x34 0x00 globaltime: 0x1234\tstate: 0x00\ttime: 0.015906\n");
    EXPECT_EQ(traces.dumps, 1);
    // Counted per complete message, not per byte: one status and one record buffer.
    EXPECT_EQ(traces.messages, 2);
    EXPECT_TRUE(traces.receive.isEmpty()); // only the port's pump writes "test.txt"

    // Without a sink nothing is written anywhere, and the link still reports.
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/untraced");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The file traces open their names relative to the current folder, so a stray trace would land
    // in this empty one and show up in the listing.
    ASSERT_TRUE(QDir::setCurrent(folder));
    QStringList calls;
    {
        CMotorLink link(nullptr, m_set, nullptr);
        CLinkRecorder recorder(link);
        // Takes the block in one call, where Feed goes byte by byte; the reports must be the same.
        link.ProcessLinkBytes(input);
        calls = recorder.calls;
    }
    QDir::setCurrent(TestEnv::WorkDir());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("SetMotorStatus(1,3)"), QStringLiteral("AddRecordedCurve(1:4660)")}));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST_F(MotorLink, TracesOnAFullDiskAreToldOnceAndTheLinkGoesOn)
{
    TraceFailure::Rearm();
    CFullDisk disk;
    disk.Refuse();
    // Moves the relative trace names onto the full disk. The current folder belongs to the whole
    // process, so it is set back below before anything is checked.
    ASSERT_TRUE(QDir::setCurrent(disk.Path()));
    m_set.m_nBldcMode = 0;
    m_set.m_strClock = QStringLiteral("10MHz");
    QStringList calls;
    {
        CFileTraces traces;
        CMotorLink link(nullptr, m_set, &traces);
        CLinkRecorder recorder(link);
        // 200 frames of four bytes, at five characters per traced byte, come to about 4000
        // characters for rs232.txt alone, so writing is attempted over a long stretch and not just
        // once.
        for (int i = 0; i < 200; ++i)
            Feed(link, Bytes({0xFF, 0x02, 0x01, i & 0xFF}));
        Feed(link, Bytes({0xFF, 0xF2, 0x00, 0x10})); // a record dump, which fails too
        calls = recorder.calls;
    }
    disk.Allow();
    QDir::setCurrent(TestEnv::WorkDir());
    // 200 status reports and one curve: no report is lost to the failing traces.
    EXPECT_EQ(calls.size(), 201);
    EXPECT_EQ(calls.last(), QStringLiteral("AddRecordedCurve(1:16)"));
    ASSERT_EQ(TestEnv::Messages().messages.size(), 1u);
    EXPECT_TRUE(TestEnv::Messages().messages[0].text.startsWith(QStringLiteral("The trace rs232.txt cannot be written: ")))
        << TestEnv::Messages().messages[0].text.toStdString();
}
