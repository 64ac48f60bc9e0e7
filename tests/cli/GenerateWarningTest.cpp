/*
 * Runs the generate command on small parameter files that set the PWM frequency and checks that a
 * warning does not turn into a failure. Each row goes two ways, through the command-line program
 * into one folder and through CodeGen::GenerateCode in this process into another, and the two
 * pairs of generated files must match.
 */
#include "codegen/GenerateCode.h"
#include "params/BLDCParameters.h"

#include "support/CliRun.h"
#include "support/TextCapture.h"

#include <QDir>

#include <gtest/gtest.h>

// A PWM frequency without a Timer13 period still generates, byte for byte as the tool does,
// with a warning on stderr and the exit code of success.
TEST(CliGenerate, WarnsOfAPwmFrequencyWithoutATimerPeriodAndStillGenerates)
{
    // The clock decides where the warning begins: 37501 kHz warns at 10 MHz, while 40000 kHz is
    // still accepted at 10.667 MHz and 40001 is not. 0x00418938 is 4294968 kHz; times 1000 that
    // exceeds 32 bits and would wrap to 704 Hz, so a cut product would be judged as a low
    // frequency.
    const struct {
        const char* what;
        QByteArray file;
        bool warns;
    } rows[] = {
        {"0 kHz", "[System Properties][PWM Frequency][0x00000000]\r\n", true},
        {"37501 kHz at 10 MHz", "[System Properties][PWM Frequency][0x0000927d]\r\n", true},
        {"40001 kHz at 10.667 MHz",
         "[System Properties][PWM Frequency][0x00009c41]\r\n[System Properties][Clock Frequency][10.667MHz]\r\n", true},
        {"a frequency whose product in Hz wraps", "[System Properties][PWM Frequency][0x00418938]\r\n", true},
        {"40000 kHz at 10.667 MHz",
         "[System Properties][PWM Frequency][0x00009c40]\r\n[System Properties][Clock Frequency][10.667MHz]\r\n", false},
        {"20 kHz", "[System Properties][PWM Frequency][0x00000014]\r\n", false},
    };
    const QString out = TestEnv::WorkDir() + QStringLiteral("/warned");
    const QString expected = TestEnv::WorkDir() + QStringLiteral("/expected");
    QDir().mkpath(out);
    QDir().mkpath(expected);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString file = WriteWorkFile(QStringLiteral("pwm.parameters"), row.file);
        const CliRun run = RunCli({QStringLiteral("generate"), file, QStringLiteral("--out"), out});
        EXPECT_EQ(run.code, 0);
        // Two lines on stdout with or without the warning, which belongs on stderr alone.
        EXPECT_EQ(run.out.count(QLatin1Char('\n')), 2) << run.out.toStdString();
        if (row.warns) {
            EXPECT_TRUE(run.err.startsWith(QStringLiteral("torquell-cli: warning: The PWM frequency of ")))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("Timer13"))) << run.err.toStdString();
        } else {
            EXPECT_EQ(run.err, QString());
        }
        CBLDCParameters set; // the tool's Generate on the same file
        set.Load(file);
        set.m_strHexFolder = expected;
        ASSERT_TRUE(CodeGen::GenerateCode(set));
        for (const char* name : {"/BLDC_Params.h", "/BLDC_Params.c"})
            EXPECT_EQ(ReadWorkFile(out + QLatin1String(name)), ReadWorkFile(expected + QLatin1String(name))) << name;
    }
}
