#include "download/FirmwareImage.h"
#include "params/BLDCParameters.h"

#include "support/DownloadTestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

TEST(FirmwareImage, TheFixtureHasTheShapeOfTheBuiltInTable)
{
    // Splitting at LF leaves the CR on each piece, which is why the expected lines below end in
    // \r, and adds an empty piece after the final LF: 286 + 1 = 287.
    const QByteArray content = FixtureContent();
    const QList<QByteArray> lines = content.split('\n');
    ASSERT_EQ(lines.size(), 287); // 286 lines, each ending in CR LF
    EXPECT_TRUE(lines.back().isEmpty());
    const QList<QByteArray> expectedFirst{":10000000020067000022D2C2D2C322020C398E58ED\r",
                                          ":100010008F598D5AC2AF120054D2AF2231BEE16C5B\r",
                                          ":10002300020D027FF07E1FE4FDEF2DF582E43EF525\r"};
    const QList<QByteArray> expectedLast{":09119B00E493FE740193FFC322EA\r", ":0F1FF0008E838F82EDF075AF8075AFC002005DFC\r",
                                         ":00000001FF\r"};
    EXPECT_EQ(lines.mid(0, 3), expectedFirst);
    // Index 283 is the third line from the end, so these are the last two data records and the end
    // record.
    EXPECT_EQ(lines.mid(283, 3), expectedLast);

    CFirmwareImage image;
    ASSERT_TRUE(image.ReadContent(content)) << image.Error().toStdString();
    EXPECT_EQ(image.LineCount(), 286);
    ASSERT_EQ(image.Records().size(), 286u);
    // Maps a data length to the number of records that have it.
    std::map<int, int> lengths;
    int bytes = 0;
    int lastEnd = -1;
    std::vector<std::pair<int, int>> ranges; // covered address ranges, first and last
    // Stops before the last record, which is the end record and is checked after the loop. Writing
    // i + 1 < size avoids the unsigned wrap-around that size - 1 would give for an empty list.
    for (size_t i = 0; i + 1 < image.Records().size(); ++i) {
        const CFirmwareImage::Record& record = image.Records()[i];
        ASSERT_EQ(record.type, 0) << "line " << record.line;
        const int n = int(record.data.size());
        ++lengths[n];
        bytes += n;
        // Starting lastEnd at -1 lets address 0 pass. Comparing with the last byte of the previous
        // record, not its first, rules out overlaps as well as wrong order.
        EXPECT_GT(record.address, lastEnd) << "addresses ascend, line " << record.line;
        // A record that starts right after the current range extends it, any other opens a new
        // one. The first two records cover 0x0000 to 0x000F and 0x0010 to 0x001F and merge; the
        // third starts at 0x0023, not 0x0020, and so begins the second range.
        if (!ranges.empty() && ranges.back().second + 1 == record.address)
            ranges.back().second = record.address + n - 1;
        else
            ranges.push_back({record.address, record.address + n - 1});
        lastEnd = record.address + n - 1;
        // Every byte outside the real image's lines follows the documented pattern.
        if (i >= 3 && i < 283)
            for (int k = 0; k < n; ++k) {
                // The byte depends on its address alone. At 0x0123 it is 0x23 ^ 0x01 ^ 0xA5 =
                // 0x87, so data placed at a wrong address is noticed.
                const int a = record.address + k;
                ASSERT_EQ(record.data[size_t(k)], uint8_t((a & 0xFF) ^ (a >> 8) ^ 0xA5)) << "address " << a;
            }
    }
    EXPECT_EQ(image.Records().back().type, 1);
    // The total agrees with the lengths below: 279 * 16 + 2 * 15 + 9 + 6 + 2 * 3 = 4515, spread
    // over 285 data records.
    EXPECT_EQ(bytes, 4515);
    EXPECT_EQ(lengths, (std::map<int, int>{{16, 279}, {15, 2}, {9, 1}, {6, 1}, {3, 2}}));
    const std::vector<std::pair<int, int>> expectedRanges{{0x0000, 0x001F}, {0x0023, 0x0081}, {0x0083, 0x0088},
                                                          {0x008B, 0x008D}, {0x0093, 0x0095}, {0x009B, 0x11A3},
                                                          {0x1FF0, 0x1FFE}};
    EXPECT_EQ(ranges, expectedRanges);
}

TEST(FirmwareImage, TheFixtureScriptMakesTheFixture)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    ASSERT_FALSE(cmake.isEmpty());
    const QString out = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("remade.hex"));
    QProcess process;
    // In CMake's script mode the -D definitions have to stand before -P, otherwise the script does
    // not see them.
    process.start(cmake, {QStringLiteral("-DOUT=") + out,
                          QStringLiteral("-P"), QStringLiteral(TORQUELL_SOURCE_DIR "/tests/download/fixture/MakeFixture.cmake")});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The comparison is byte for byte, so the line endings written by the script count too.
    EXPECT_EQ(ReadAll(out), FixtureContent());
}

TEST(FirmwareImage, TheBuildTurnsAHexFileIntoTheBuiltInTable)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    ASSERT_FALSE(cmake.isEmpty());
    const QString script = QStringLiteral(TORQUELL_SOURCE_DIR "/cmake/HexToTable.cmake");
    const QString out = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("table.cpp"));
    // Runs the conversion script on one input and returns its exit code. The old output is removed
    // first, so that a table left by an earlier call cannot pass for the result of this one.
    auto run = [&](const QString& hex) {
        QFile::remove(out);
        QProcess process;
        process.start(cmake, {QStringLiteral("-DHEX=") + hex, QStringLiteral("-DOUT=") + out, QStringLiteral("-P"), script});
        process.waitForFinished(60000);
        return process.exitCode();
    };

    ASSERT_EQ(run(FixturePath()), 0);
    const QByteArray table = ReadAll(out);
    EXPECT_TRUE(table.contains("const int g_firmwareRecordCount = 286;"));
    // Each record becomes one quoted string followed by a comma and a line break, so counting that
    // ending counts the records.
    EXPECT_EQ(table.count("\",\n"), 286);
    EXPECT_TRUE(table.contains("    \":10000000020067000022D2C2D2C322020C398E58ED\",\n"));
    EXPECT_TRUE(table.contains("    \":00000001FF\",\n};"));
    EXPECT_FALSE(table.contains('\r'));

    // An empty HEX value is not an error: the script succeeds and writes a table whose image
    // pointer is null.
    ASSERT_EQ(run(QString()), 0);
    EXPECT_TRUE(ReadAll(out).contains("g_firmwareImage = nullptr;"));

    // A file that is no hex file stops the build rather than becoming a table.
    const QString bad = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("bad.hex"));
    // The first content starts with a valid record, followed by a line whose quote would end the
    // string literal in the generated source. The second has a semicolon, which CMake treats as a
    // list separator, and the third has blank lines only.
    for (const QByteArray& content : {QByteArray(":00000001FF\r\n\"; system(x); \"\r\n"), QByteArray(":0000;0001FF\n"),
                                      QByteArray("\r\n\r\n")}) {
        ASSERT_TRUE(WriteFile(bad, content));
        EXPECT_NE(run(bad), 0) << content.toStdString();
    }
}

TEST(FirmwareImage, TheSettingsNameTheVariantFile)
{
    struct Row {
        int mode;
        bool record;
        bool comparators;
        const char* tenMHz;
        const char* other;
    };
    // In mode 0 the comparators flag changes nothing, while in mode 1 it selects other files.
    // Other modes give an empty name. The spelling differs between Sensorless and SensorLess, and
    // since the comparison is case-sensitive the names must be kept exactly as they stand.
    const Row rows[] = {
        {0, false, false, "BLDC_HallSensors_10MHZ.hex", "BLDC_HallSensors_10667MHZ.hex"},
        {0, false, true, "BLDC_HallSensors_10MHZ.hex", "BLDC_HallSensors_10667MHZ.hex"},
        {0, true, false, "BLDC_HallSensors_Record_10MHZ.hex", "BLDC_HallSensors_Record_10667MHZ.hex"},
        {0, true, true, "BLDC_HallSensors_Record_10MHZ.hex", "BLDC_HallSensors_Record_10667MHZ.hex"},
        {1, false, false, "BLDC_Sensorless_10MHZ.hex", "BLDC_Sensorless_10667MHZ.hex"},
        {1, false, true, "BLDC_SensorLess_Comparators_10MHZ.hex", "BLDC_SensorLess_Comparators_10667MHZ.hex"},
        {1, true, false, "BLDC_Sensorless_Record_10MHZ.hex", "BLDC_Sensorless_Record_10667MHZ.hex"},
        {1, true, true, "BLDC_SensorLess_Comparators_Record_10MHZ.hex", "BLDC_SensorLess_Comparators_Record_10667MHZ.hex"},
        {2, false, false, "", ""},
        {-1, true, true, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " record " << row.record << " comparators " << row.comparators);
        // The clock text becomes the suffix in upper case and without its dot: 10MHz gives 10MHZ
        // and 10.667MHz gives 10667MHZ.
        EXPECT_EQ(CFirmwareImage::VariantFileName(row.mode, row.record, row.comparators, QStringLiteral("10MHz")),
                  QLatin1String(row.tenMHz));
        EXPECT_EQ(CFirmwareImage::VariantFileName(row.mode, row.record, row.comparators, QStringLiteral("10.667MHz")),
                  QLatin1String(row.other));
    }
}

TEST(FirmwareImage, TheVariantFileGoesFirstThenTheBuiltInImageThenNothing)
{
    const QString folder = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("choice/"));
    // A hex file left from an earlier run would be chosen first and spoil the two cases that need
    // the folder to be empty.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString name = QStringLiteral("BLDC_Sensorless_10MHZ.hex");
    const char* const builtIn[] = {":0100000011EE", ":00000001FF"};

    // With neither a file nor built-in lines, Choose still returns an object. Its source is None,
    // Missing says what was looked for and where, and Read fails.
    CFirmwareImage nothing = CFirmwareImage::Choose(name, folder, {});
    EXPECT_EQ(nothing.GetSource(), CFirmwareImage::Source::None);
    EXPECT_EQ(nothing.Missing(), QStringLiteral("No firmware file BLDC_Sensorless_10MHZ.hex in ") + folder);
    EXPECT_FALSE(nothing.Read());

    CFirmwareImage built = CFirmwareImage::Choose(name, folder, builtIn);
    EXPECT_EQ(built.GetSource(), CFirmwareImage::Source::BuiltIn);
    EXPECT_EQ(built.Describe(), QStringLiteral("built-in image"));
    ASSERT_TRUE(built.Read());
    EXPECT_EQ(built.Records().size(), 2u);
    EXPECT_EQ(built.Records()[0].data, std::vector<uint8_t>{0x11});

    // The same call now finds a file and prefers it to the built-in lines. The record count tells
    // them apart, 286 against 2.
    ASSERT_TRUE(WriteFile(folder + name, FixtureContent()));
    CFirmwareImage file = CFirmwareImage::Choose(name, folder, builtIn);
    EXPECT_EQ(file.GetSource(), CFirmwareImage::Source::File);
    EXPECT_EQ(file.Describe(), folder + name);
    ASSERT_TRUE(file.Read()) << file.Error().toStdString();
    EXPECT_EQ(file.Records().size(), 286u);

    // A folder of that name is not a firmware file.
    QFile::remove(folder + name);
    QDir().mkpath(folder + name);
    EXPECT_EQ(CFirmwareImage::Choose(name, folder, {}).GetSource(), CFirmwareImage::Source::None);
}

TEST(FirmwareImage, TheParameterSetNamesFileAndFolder)
{
    CBLDCParameters set;
    // Loading comes before the assignments so that it cannot replace the values set here.
    set.LoadContent(QByteArray());
    // The Windows path is mapped below the home folder: the drive C: gives way to it and the
    // backslashes become slashes, as the expected folder shows.
    set.m_strHexFolder = QStringLiteral("C:\\BLDC\\T452\\");
    set.m_nBldcMode = 1;
    set.m_bRecordMode = false;
    set.m_bComparatorsMode = true;
    set.m_strClock = QStringLiteral("10.667MHz");
    const CFirmwareImage image = CFirmwareImage::Choose(set);
    EXPECT_EQ(image.FileName(), QStringLiteral("BLDC_SensorLess_Comparators_10667MHZ.hex"));
    EXPECT_EQ(image.Folder(), TestEnv::HomeDir() + QStringLiteral("/BLDC/T452/"));
    // Whether a table is compiled in depends on the build, so a missing image can be expected only
    // when the built-in table is empty.
    if (CFirmwareImage::BuiltIn().empty()) {
        EXPECT_EQ(image.GetSource(), CFirmwareImage::Source::None);
        EXPECT_EQ(image.Missing(), QStringLiteral("No firmware file BLDC_SensorLess_Comparators_10667MHZ.hex in ")
                                       + TestEnv::HomeDir() + QStringLiteral("/BLDC/T452/"));
    }
}

TEST(FirmwareImage, ReadingChecksEveryRecordUpToTheEndRecord)
{
    const QByteArray type04 = ":020000040000FA";
    struct Row {
        const char* name;
        QByteArray content;
        bool readable;
        int records = 0; // when readable
        const char* error = "";
    };
    // The record counts include the end record, so one data line gives 2. Line numbers in the
    // errors start at 1 and blank lines are not skipped. The bad checksum is one off: 0x01 + 0x01
    // + 0x22 = 0x24 calls for 0xDC, and the row has 0xDD. The binary row passes its length because
    // the content begins with a zero byte, at which a plain C string would end.
    const Row rows[] = {
        {"CR LF lines", ":0100000011EE\r\n:00000001FF\r\n", true, 2},
        {"LF lines", ":0100000011EE\n:00000001FF\n", true, 2},
        {"no terminator on the last line", ":0100000011EE\n:00000001FF", true, 2},
        {"a type 04 record among the data", ":0100000011EE\n" + type04 + "\n:0100010022DC\n:00000001FF\n", true, 4},
        {"anything after the end record is never read", ":0100000011EE\n:00000001FF\ngarbage\n", true, 2},
        {"a bad checksum in the last data record", ":0100000011EE\n:0100010022DD\n:00000001FF\n", false, 0,
         "line 2: not a valid hex record"},
        {"a bad end record", ":0100000011EE\n:00000001FE\n", false, 0, "line 2: not a valid hex record"},
        {"a blank line between records", ":0100000011EE\n\n:00000001FF\n", false, 0, "line 2: not a valid hex record"},
        {"cut short before the end record", ":0100000011EE\n:0100010022DC\n", false, 0,
         "no end record (the file is cut short)"},
        {"empty", "", false, 0, "no records"},
        {"binary", QByteArray("\0\xff\x01:", 4), false, 0, "line 1: not a valid hex record"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CFirmwareImage image;
        EXPECT_EQ(image.ReadContent(row.content), row.readable);
        if (row.readable)
            EXPECT_EQ(int(image.Records().size()), row.records);
        else
            EXPECT_EQ(image.Error(), QLatin1String(row.error));
    }
}

TEST(FirmwareImage, FilesThatCannotBeReadAreRefusedWithTheirReason)
{
    const QString dir = TestEnv::WorkDir();
    CFirmwareImage missing = CFirmwareImage::FromFile(dir + QStringLiteral("/absent.hex"));
    EXPECT_FALSE(missing.Read());
    // Only the path in front is compared; the reason after it is left open.
    EXPECT_TRUE(missing.Error().startsWith(dir + QStringLiteral("/absent.hex: "))) << missing.Error().toStdString();

    CFirmwareImage folder = CFirmwareImage::FromFile(dir);
    EXPECT_FALSE(folder.Read());
    EXPECT_EQ(folder.Error(), dir + QStringLiteral(": not a file"));

    const QString big = dir + QStringLiteral("/big.hex");
    QByteArray content;
    const QByteArray line = ":0100000011EE\n";
    // Each line is 14 bytes long, so the loop ends just above the limit. The records themselves
    // are valid, and the text checked below makes sure that the refusal is about the size and not
    // about the absent end record.
    while (content.size() <= CFirmwareImage::kMaxFileSize)
        content += line;
    ASSERT_TRUE(WriteFile(big, content));
    CFirmwareImage large = CFirmwareImage::FromFile(big);
    EXPECT_FALSE(large.Read());
    EXPECT_TRUE(large.Error().contains(QStringLiteral("not a firmware image")));
    QFile::remove(big);

    const QString bad = dir + QStringLiteral("/bad.hex");
    ASSERT_TRUE(WriteFile(bad, ":0100000011EE\r\n:0100010022DD\r\n:00000001FF\r\n"));
    CFirmwareImage refused = CFirmwareImage::FromFile(bad);
    EXPECT_FALSE(refused.Read());
    // For a file the path goes in front of the line number, whereas ReadContent reports the line
    // alone.
    EXPECT_EQ(refused.Error(), bad + QStringLiteral(", line 2: not a valid hex record"));
}

// The record reader keeps its rules for the built-in image and for content read as it stands;
// a file from disk gets the file's checks on top. The same content, both ways.
TEST(FirmwareImage, TheBuiltInImageKeepsTheRecordReadersRulesAndAFileGetsItsChecksOnTop)
{
    const struct {
        const char* what;
        QByteArray content;
        bool asFile;
    } rows[] = {
        {"trailing spaces", ":0100000011EE   \r\n:00000001FF  \r\n", true},
        {"lower case", ":0a0100000102030405060708090abe\r\n:00000001ff\r\n", true},
        {"a type 04 record with base 0", ":020000040000FA\r\n:0100000011EE\r\n:00000001FF\r\n", true},
        {"LF only", ":0100000011EE\n:00000001FF\n", true},
        {"characters after the checksum", ":0100000011EEzz\r\n:00000001FF\r\n", false},
        {"two records on one line", ":0100000011EE:0100010022DC\r\n:00000001FF\r\n", false},
        {"a record past 0xFFFF", ":02FFFF001122CD\r\n:00000001FF\r\n", false},
        {"a type 04 base", ":020000040001F9\r\n:0100000011EE\r\n:00000001FF\r\n", false},
        {"type 06", ":0100000011EE\r\n:00000006FA\r\n:00000001FF\r\n", false},
        {"data at 0x17FF", ":0117FF0011D8\r\n:00000001FF\r\n", false},
        {"only the end record", ":00000001FF\r\n", false},
        {"the same record twice", ":0100000011EE\r\n:0100000011EE\r\n:00000001FF\r\n", true},
        {"two values at one address", ":0100000011EE\r\n:0100000022DD\r\n:00000001FF\r\n", false},
        {"an end record with a data byte", ":0100000011EE\r\n:0100000155A9\r\n", false},
        {"a type 05 record of 2 bytes", ":0100000011EE\r\n:020000050000F9\r\n:00000001FF\r\n", false},
        {"a type 03 record of 4 bytes", ":0100000011EE\r\n:0400000300000000F9\r\n:00000001FF\r\n", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CFirmwareImage asRead;
        EXPECT_TRUE(asRead.ReadContent(row.content)) << asRead.Error().toStdString();
        CFirmwareImage asFile;
        EXPECT_EQ(asFile.ReadFileContent(row.content), row.asFile) << asFile.Error().toStdString();
        if (row.asFile) {
            EXPECT_EQ(asFile.Records().size(), asRead.Records().size());
        }

        // A built-in image of these lines is read by the record reader's rules alone.
        std::vector<QByteArray> kept;
        for (const QByteArray& line : row.content.split('\n')) {
            if (!line.isEmpty())
                kept.push_back(line);
        }
        std::vector<const char*> lines;
        for (const QByteArray& line : kept)
            lines.push_back(line.constData());
        CFirmwareImage builtIn = CFirmwareImage::FromLines(lines);
        EXPECT_TRUE(builtIn.Read()) << builtIn.Error().toStdString();
    }

    // The fixture, with the shape of the built-in table, passes both.
    CFirmwareImage fixture;
    EXPECT_TRUE(fixture.ReadFileContent(FixtureContent())) << fixture.Error().toStdString();
}
