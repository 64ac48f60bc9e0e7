// Firmware files as the standard tools see them. srec_cat (srecord) reads each file on its
// own terms; what the simulated board's loader received must be exactly the bytes that srec_cat
// puts at each address, and a file that srec_cat refuses for a fault of the file must be refused
// here too, naming the same line, before one byte goes to the board.
#include "support/DownloadTestSupport.h"
#include "support/LinkTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr size_t kMemory = CBootLoader::kMemorySize;

// What srec_cat makes of a hex file: the bytes it places and where, or its complaint.
struct CToolReading {
    bool read = false;
    QString complaint;
    std::array<uint8_t, kMemory> bytes{};
    std::array<bool, kMemory> written{};
};

QByteArray runSrecCat(const QString& hex, const char* fill, QString& complaint)
{
    const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    if (srecCat.isEmpty()) {
        complaint = QStringLiteral("srec_cat is missing (scripts/install-deps.sh installs srecord)");
        return {};
    }
    const QString out = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("srec_cat.bin"));
    QFile::remove(out);
    QProcess process;
    process.start(srecCat, {hex, QStringLiteral("-Intel"), QStringLiteral("-fill"), QLatin1String(fill),
                            QStringLiteral("0x0000"), QStringLiteral("0x10000"), QStringLiteral("-o"), out,
                            QStringLiteral("-Binary")});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        complaint = QString::fromLocal8Bit(process.readAllStandardError());
        if (complaint.isEmpty())
            complaint = QStringLiteral("srec_cat did not finish");
        return {};
    }
    return ReadAll(out);
}

// Filled once with 0x00 and once with 0xFF: where both agree, the file wrote the byte.
CToolReading srecCatReads(const QString& hex)
{
    CToolReading reading;
    const QByteArray zeros = runSrecCat(hex, "0x00", reading.complaint);
    if (!reading.complaint.isEmpty())
        return reading;
    const QByteArray ones = runSrecCat(hex, "0xFF", reading.complaint);
    if (!reading.complaint.isEmpty())
        return reading;
    if (zeros.size() != qsizetype(kMemory) || ones.size() != qsizetype(kMemory)) {
        reading.complaint = QStringLiteral("srec_cat wrote %1 and %2 bytes").arg(zeros.size()).arg(ones.size());
        return reading;
    }
    reading.read = true;
    for (size_t a = 0; a < kMemory; ++a) {
        reading.written[a] = zeros[qsizetype(a)] == ones[qsizetype(a)];
        reading.bytes[a] = reading.written[a] ? uint8_t(zeros[qsizetype(a)]) : 0xFF;
    }
    return reading;
}

// The loader's memory, but for the configuration byte the download adds, against srec_cat's.
::testing::AssertionResult loadedAsSrecCatReads(const CSimBoard& board, const CToolReading& tool)
{
    return board.WithLoader([&](const CBootLoader& loader) -> ::testing::AssertionResult {
        size_t bytes = 0;
        for (size_t a = 0; a < kMemory; ++a) {
            if (a == CBootLoader::kConfigurationAddress)
                continue;
            bytes += tool.written[a] ? 1 : 0;
            if (loader.Written()[a] != tool.written[a] || (tool.written[a] && loader.Memory()[a] != tool.bytes[a]))
                return ::testing::AssertionFailure()
                       << "at 0x" << std::hex << a << " the board has " << (loader.Written()[a] ? "byte 0x" : "nothing, 0x")
                       << int(loader.Memory()[a]) << "; srec_cat reads " << (tool.written[a] ? "byte 0x" : "nothing, 0x")
                       << int(tool.bytes[a]);
        }
        if (bytes == 0)
            return ::testing::AssertionFailure() << "srec_cat reads no byte";
        return ::testing::AssertionSuccess() << bytes << " bytes alike";
    });
}

class HexToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        PointComPort(1, m_board.DevicePath());
    }

    // Sends the hex content as a variant file to a fresh chip; the worker's events.
    QStringList Flash(const QByteArray& hex, QString* detail = nullptr)
    {
        m_board.ClearLoader();
        m_board.ClearReceived();
        CDownloadThread worker(SettingsFor(hex));
        CDownloadRecorder recorder(worker);
        EXPECT_TRUE(RunToEnd(worker));
        if (detail)
            *detail = worker.Detail();
        return recorder.Statuses();
    }

    static QString ImagePath() { return QDir(TestEnv::WorkDir()).filePath(QStringLiteral("image.hex")); }

    CSimBoard m_board;
};

} // namespace

// The test fixture and the files srec_cat, objcopy and SDCC (with packihx) make
// (tests/download/fixture/tools/MakeToolImages.sh): each loads as srec_cat reads it.
TEST_F(HexToolsTest, EveryFixtureImageLoadsTheBytesSrecCatReadsFromIt)
{
    const QString tools = QStringLiteral(TORQUELL_SOURCE_DIR "/tests/download/fixture/tools/");
    QStringList files{FixturePath()};
    for (const QString& name : QDir(tools).entryList({QStringLiteral("*.hex"), QStringLiteral("*.ihx")}, QDir::Files, QDir::Name))
        files << tools + name;
    ASSERT_EQ(files.size(), 5);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const CToolReading tool = srecCatReads(file);
        ASSERT_TRUE(tool.read) << tool.complaint.toStdString();
        QString detail;
        EXPECT_EQ(Flash(ReadAll(file), &detail), (QStringList{"s4", "s0"})) << detail.toStdString();
        EXPECT_TRUE(loadedAsSrecCatReads(m_board, tool));
    }
}

// The rules a file from disk is held to beyond the record reader's: each refused file sends
// not one block and names its line (and, for two records at one address, the earlier one);
// srec_cat refuses it too, at the same line. Each accepted file loads what srec_cat reads.
TEST_F(HexToolsTest, TheFileRulesAgreeWithSrecCat)
{
    const QByteArray end = ":00000001FF\r\n";
    const QByteArray data = HexRecord(0x0100, 0, PatternBytes(4, 1)) + "\r\n";
    const QByteArray other = HexRecord(0x0200, 0, PatternBytes(3, 2)) + "\r\n";
    QByteArray fixture = FixtureContent();
    fixture.chop(end.size()); // the fixture without its end record

    const QByteArray pattern = PatternBytes(4, 1);
    const struct {
        const char* what;
        QByteArray hex;
        const char* error; // empty: accepted
        int toolLine = 0;  // the line srec_cat names when it refuses
    } rows[] = {
        {"a record that gives 0x0000 other values than the fixture", fixture + ":04000000DEADBEEFC4\r\n" + end,
         "line 286: gives 0x0000 the value DE, line 1 gave it 02", 286},
        {"a record that overlaps the end of an earlier one",
         data + other + HexRecord(0x0102, 0, QByteArray::fromHex("0000")) + "\r\n" + end,
         "line 3: gives 0x0102 the value 00, line 1 gave it 2D", 3},
        {"blank lines count as lines", "\r\n" + data + "  \r\n" + HexRecord(0x0103, 0, "\x01") + "\r\n" + end,
         "line 4: gives 0x0103 the value 01, line 2 gave it 34", 4},
        {"an end record carrying a data byte", data + ":0100000155A9\r\n", "line 2: an end record of length 1 (an end record has no data)", 2},
        {"a type 05 record of 2 bytes", data + ":020000050000F9\r\n" + end, "line 2: a start address record without 4 data bytes", 2},
        {"a type 03 record of 2 bytes", data + ":020000030000FB\r\n" + end, "line 2: a start address record without 4 data bytes", 2},
        {"lines ending in CR alone", ":0100000011EE\r:00000001FF\r",
         "line 1: a carriage return alone ends a line (lines end in CR LF or LF)", 1},

        {"the same record twice", data + other + data + end, ""},
        {"a record that repeats part of an earlier one",
         data + HexRecord(0x0102, 0, pattern.mid(2)) + "\r\n" + end, ""},
        {"blank lines and lines of spaces between records", "\r\n" + data + "\r\n   \r\n\n" + other + "\n \n" + end, ""},
        {"start records of 4 bytes", data + ":0400000300000000F9\r\n:0400000500000000F7\r\n" + other + end, ""},
        {"records out of address order, LF only", QByteArray(other + data + end).replace("\r\n", "\n"), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(WriteFile(ImagePath(), row.hex));
        const CToolReading tool = srecCatReads(ImagePath());
        QString detail;
        const QStringList statuses = Flash(row.hex, &detail);
        if (QByteArray(row.error).isEmpty()) {
            ASSERT_TRUE(tool.read) << tool.complaint.toStdString();
            EXPECT_EQ(statuses, (QStringList{"s4", "s0"})) << detail.toStdString();
            EXPECT_TRUE(loadedAsSrecCatReads(m_board, tool));
            continue;
        }
        EXPECT_EQ(statuses, QStringList{QStringLiteral("s3")});
        EXPECT_EQ(detail, ImagePath() + QStringLiteral(", ") + QLatin1String(row.error));
        ASSERT_TRUE(FenceBoard(m_board));
        EXPECT_EQ(m_board.Received(), FenceBytes()); // not one byte of the download
        EXPECT_EQ(BlocksReceived(m_board), 0);
        EXPECT_FALSE(tool.read);
        EXPECT_TRUE(tool.complaint.contains(QStringLiteral(": %1: ").arg(row.toolLine))) << tool.complaint.toStdString();
    }
}
