#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"

#include "support/CliRun.h"
#include "support/TextCapture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Makes the folder if it is not there and returns its path. A folder that exists keeps its files,
// so a test that expects an empty one has to pick a name nothing has been written to.
QString folderIn(const char* name)
{
    const QString folder = TestEnv::WorkDir() + QLatin1Char('/') + QLatin1String(name);
    QDir().mkpath(folder);
    return folder;
}

// A sensorless motor whose end duty cycle of 150 % takes the positioning table below 0 from
// entry 11 on (1874 - trunc(1874 x 100.06 %) = -1).
const QByteArray kDutyTooHigh = "[Motor Properties\\Positionning Ramp][Maximum Duty Cycle][150.0]\r\n";

// Hall sensors, state 0 with Hall code 000, states 1 and 2 both with 101, and no accelerating
// point: all warnings, none an error.
const QByteArray kHallWarnings = "[System Properties][BLDC Mode][0x00000000]\r\n"
                                 "[System Properties][Number of States][0x00000004]\r\n"
                                 "[System Properties\\Hall States][Hall0][0x00000006]\r\n"
                                 "[System Properties\\Hall States][Hall1][0x00000000]\r\n"
                                 "[System Properties\\Hall States][Hall2][0x0000000e]\r\n"
                                 "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000000]\r\n";

} // namespace

// A PWM frequency without a Timer13 period would write a period its unsigned short cannot
// hold (or none): refused, naming the setting and the value; a frequency with one is written
// as the tool writes it.
TEST(CliGenerate, RefusesAPwmFrequencyWithoutATimerPeriod)
{
    // The values are in kHz, in hexadecimal. At 10.667 MHz two rows stand on either side of the
    // limit: 0x9c40 (40000) still has a period, 0x9c41 (40001) has none. 0x00418938 is 4294968;
    // times 1000 that is 704 more than 2 to the power of 32, so a 32-bit product would pass for a
    // harmless 704 Hz. 0xfffffffb is -5 when read as a signed number.
    const struct {
        const char* what;
        QByteArray file;
        bool refused;
    } rows[] = {
        {"0 kHz", "[System Properties][PWM Frequency][0x00000000]\r\n", true},
        {"37501 kHz at 10 MHz", "[System Properties][PWM Frequency][0x0000927d]\r\n", true},
        {"40001 kHz at 10.667 MHz",
         "[System Properties][PWM Frequency][0x00009c41]\r\n[System Properties][Clock Frequency][10.667MHz]\r\n", true},
        {"a frequency whose product in Hz wraps", "[System Properties][PWM Frequency][0x00418938]\r\n", true},
        {"-5 kHz", "[System Properties][PWM Frequency][0xfffffffb]\r\n", true},
        {"40000 kHz at 10.667 MHz",
         "[System Properties][PWM Frequency][0x00009c40]\r\n[System Properties][Clock Frequency][10.667MHz]\r\n", false},
        {"20 kHz", "[System Properties][PWM Frequency][0x00000014]\r\n", false},
    };
    // Shared by the accepted rows: each one writes its pair over the one before and compares it at
    // once.
    const QString expected = folderIn("expected");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The row's title is also its folder name, so each row starts with a folder of its own and
        // a refused one can be checked for being empty.
        const QString out = folderIn(row.what);
        const QString file = WriteWorkFile(QStringLiteral("pwm.parameters"), row.file);
        const CliRun run = RunCli({QStringLiteral("generate"), file, QStringLiteral("--out"), out});
        // A refusal has to be complete: code 1, no path on stdout, the setting named in a list
        // line on stderr, and no file in the folder.
        if (row.refused) {
            EXPECT_EQ(run.code, 1);
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("torquell-cli: error: Code not generated: ")))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("\n- PWM Frequency (kHz) is "))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("Timer13"))) << run.err.toStdString();
            EXPECT_TRUE(QDir(out).isEmpty());
            continue;
        }
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        // An accepted frequency gives no warning either, not even 40000 kHz at the very limit.
        EXPECT_EQ(run.err, QString());
        CBLDCParameters set; // the tool's Generate on the same file
        set.Load(file);
        // Set after Load, so that the folder is the test's own whatever location the loaded set
        // holds.
        set.m_strHexFolder = expected;
        ASSERT_TRUE(CodeGen::GenerateCode(set));
        for (const char* name : {"/BLDC_Params.h", "/BLDC_Params.c"})
            EXPECT_EQ(ReadWorkFile(out + QLatin1String(name)), ReadWorkFile(expected + QLatin1String(name))) << name;
    }
}

// A refusal names the setting, the table and the entry, and the files there stay byte for byte.
TEST(CliGenerate, ARefusalNamesSettingTableAndEntryAndLeavesTheOldFiles)
{
    const QString out = folderIn("out");
    const QString good = WriteWorkFile(QStringLiteral("good.parameters"), QByteArray());
    ASSERT_EQ(RunCli({QStringLiteral("generate"), good, QStringLiteral("--out"), out}).code, 0);
    const QByteArray header = ReadWorkFile(out + QStringLiteral("/BLDC_Params.h"));
    const QByteArray source = ReadWorkFile(out + QStringLiteral("/BLDC_Params.c"));

    const QString bad = WriteWorkFile(QStringLiteral("bad.parameters"), kDutyTooHigh);
    const CliRun run = RunCli({QStringLiteral("generate"), bad, QStringLiteral("--out"), out});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, QStringLiteral(
        "torquell-cli: warning: End duty cycle (%) is 150, out of its range 0 to 100\n"
        "torquell-cli: error: Code not generated: the firmware's C types cannot hold these values.\n"
        "- End duty cycle (%) is 150 (range 0 to 100): PositioningTable entry 11 would be -1, which an unsigned "
        "short cannot hold (0 to 65535), and 38 more of its 50 entries would not fit either\n"
        "Nothing was written; BLDC_Params.h and BLDC_Params.c stay as they were.\n"
        "torquell-cli: hint: correct the settings named in the parameter file; generate --check lists every finding\n"));
    EXPECT_EQ(ReadWorkFile(out + QStringLiteral("/BLDC_Params.h")), header);
    EXPECT_EQ(ReadWorkFile(out + QStringLiteral("/BLDC_Params.c")), source);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Settings out of range and Hall codes that cannot work are warnings on stderr; the files are
// written when their values fit. --strict makes the warnings errors.
TEST(CliGenerate, WarningsGoToStderrAndStrictRefusesThem)
{
    const struct {
        const char* what;
        QByteArray file;
        std::vector<QString> warnings;
    } rows[] = {
        {"a profile of 2 and a driver of 2",
         "[Motor Properties\\Positionning Ramp][Profile][0x00000002]\r\n[System Properties][Bridge Driver][0x00000002]\r\n",
         {QStringLiteral("Profile is 2, out of its range 0 (Linear) or 1 (Exponential)"),
          QStringLiteral("Driver is 2, out of its range 0 or 1")}},
        {"Hall codes and an empty table in Hall-sensor mode", kHallWarnings,
         {QStringLiteral("Hall code 000 in state 0: Hall sensors never give it"),
          QStringLiteral("Hall code 101 is used by states 1 and 2: the firmware cannot tell them apart"),
          QStringLiteral("Number of points in table is 0: AcceleratingTable would be empty, which the firmware's "
                         "compiler rejects in a sensorless build (Hall-sensor mode leaves the table out)")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString file = WriteWorkFile(QStringLiteral("warned.parameters"), row.file);
        const QString out = folderIn("warned");
        const CliRun plain = RunCli({QStringLiteral("generate"), file, QStringLiteral("--out"), out});
        EXPECT_EQ(plain.code, 0) << plain.err.toStdString();
        EXPECT_EQ(plain.out.count(QLatin1Char('\n')), 2);
        QString expected;
        for (const QString& warning : row.warnings)
            expected += QStringLiteral("torquell-cli: warning: ") + warning + QLatin1Char('\n');
        EXPECT_EQ(plain.err, expected);

        const QString strictOut = folderIn("strict");
        const CliRun strict = RunCli({QStringLiteral("generate"), file, QStringLiteral("--out"), strictOut, QStringLiteral("--strict")});
        EXPECT_EQ(strict.code, 1);
        EXPECT_EQ(strict.err, expected + QStringLiteral("torquell-cli: error: --strict: %1 holds settings to look at "
                                                        "(above); nothing written\n").arg(file)
                                  + QStringLiteral("torquell-cli: hint: --strict turns these warnings into errors: correct the settings named, or leave out --strict\n"));
        EXPECT_TRUE(QDir(strictOut).isEmpty());
    }
}

// --check writes nothing, prints every finding on stdout and tells by its exit code whether
// Generate would write the set.
TEST(CliGenerate, CheckPrintsEveryFindingAndWritesNothing)
{
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/never");
    const QByteArray hexFolder = "[][Hex Files Location][" + folder.toUtf8() + "]\r\n";
    const struct {
        const char* what;
        QByteArray file;
        QStringList extra; // besides --check and the file
        int code;
        QString out;
        QString err = {}; // the hint after a refusal
    } rows[] = {
        {"a good file", hexFolder, {}, 0, QStringLiteral("%1: 0 errors, 0 warnings: Generate would write it\n")},
        {"warnings only", hexFolder + kHallWarnings, {}, 0,
         QStringLiteral("warning: Hall code 000 in state 0: Hall sensors never give it\n"
                        "warning: Hall code 101 is used by states 1 and 2: the firmware cannot tell them apart\n"
                        "warning: Number of points in table is 0: AcceleratingTable would be empty, which the "
                        "firmware's compiler rejects in a sensorless build (Hall-sensor mode leaves the table out)\n"
                        "%1: 0 errors, 3 warnings: Generate would write it\n")},
        {"warnings, strict", hexFolder + kHallWarnings, {QStringLiteral("--strict")}, 1,
         QStringLiteral("warning: Hall code 000 in state 0: Hall sensors never give it\n"
                        "warning: Hall code 101 is used by states 1 and 2: the firmware cannot tell them apart\n"
                        "warning: Number of points in table is 0: AcceleratingTable would be empty, which the "
                        "firmware's compiler rejects in a sensorless build (Hall-sensor mode leaves the table out)\n"
                        "%1: 0 errors, 3 warnings: --strict would refuse it\n"),
         QStringLiteral("torquell-cli: hint: --strict turns these warnings into errors: correct the settings named, or leave out --strict\n")},
        {"an empty sensorless table and a count beyond its byte",
         hexFolder + "[Motor Properties\\Accelerating Ramp][Nb Points][0x00000000]\r\n"
                     "[Motor Properties][Number of Non Sampling Events][0x00000100]\r\n",
         {}, 1,
         QStringLiteral("warning: Number of points in table is 0, out of its range 1 to 65535 in sensorless mode\n"
                        "warning: Number of events non sampled is 256, out of its range 0 to 255\n"
                        "error: Number of points in table is 0 (range 1 to 65535 in sensorless mode): "
                        "AcceleratingTable would be empty, which the firmware's compiler rejects\n"
                        "error: Number of events non sampled is 256 (range 0 to 255): BLDC_NonSamplingPeriod "
                        "carries the count's low byte only (0 to 255), which would be 0\n"
                        "%1: 2 errors, 2 warnings: Generate would refuse it\n"),
         QStringLiteral("torquell-cli: hint: correct the settings named in the parameter file; generate --check lists every finding\n")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString file = WriteWorkFile(QStringLiteral("checked.parameters"), row.file);
        const CliRun run = RunCli(QStringList{QStringLiteral("generate"), QStringLiteral("--check"), file} + row.extra);
        EXPECT_EQ(run.code, row.code);
        EXPECT_EQ(run.out, row.out.arg(file));
        EXPECT_EQ(run.err, row.err);
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
    // --check writes nothing, so a folder to write into has no place beside it.
    const CliRun withOut = RunCli({QStringLiteral("generate"), QStringLiteral("--check"), QStringLiteral("--out"),
                                   TestEnv::WorkDir()});
    EXPECT_EQ(withOut.code, 2);
    EXPECT_TRUE(withOut.err.contains(QStringLiteral("--check writes nothing"))) << withOut.err.toStdString();
}
