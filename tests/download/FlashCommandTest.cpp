#include "params/BLDCParameters.h"

#include "support/CliRun.h"
#include "support/DownloadTestSupport.h"

#include <QProcess>
#include <QSerialPort>

#include <csignal>

namespace {

// torquell-cli flash against the simulated board on COM1.
class FlashCommandTest : public ::testing::Test {
protected:
    // The board has to be open before its device path is handed to COM1. The folder is emptied
    // because a variant file left by an earlier test would satisfy the run that expects to find
    // none.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_board.Open(&error)) << error.toStdString();
        PointComPort(1, m_board.DevicePath());
        // The closing slash matters: the tests append file names straight to this string.
        m_folder = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("flash-hex/"));
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
    }

    // A parameter file on COM1 whose Hex Files Location is the test's folder.
    QString ParameterFile(const QString& clock, int bldcMode = 1)
    {
        CBLDCParameters set;
        set.LoadContent(QByteArray());
        set.m_nComPort = 1;
        set.m_strClock = clock;
        // With the default 1 and both flags below false, these settings match the arguments the
        // variant test passes to VariantFileName.
        set.m_nBldcMode = bldcMode;
        set.m_bRecordMode = false;
        set.m_bComparatorsMode = false;
        set.m_strHexFolder = m_folder;
        // The name is fixed, so a second call overwrites the file of the first.
        const QString path = QDir(TestEnv::WorkDir()).filePath(QStringLiteral("flash.parameters"));
        set.Save(path);
        return path;
    }

    // Checks with EXPECT because ASSERT cannot be used in a function that returns a value; the
    // path comes back even if writing failed.
    QString HexFile(const QByteArray& content)
    {
        const QString path = m_folder + QStringLiteral("given.hex");
        EXPECT_TRUE(WriteFile(path, content));
        return path;
    }

    CSimBoard m_board;
    QString m_folder;
};

// Gives -1 when the loader holds no configuration byte, which keeps that case apart from a real
// configuration 0.
int boardConfiguration(const CSimBoard& board)
{
    return board.WithLoader([](const CBootLoader& loader) {
        const auto byte = loader.ConfigurationByte();
        return byte ? int(*byte) : -1;
    });
}

// The hint after a failure: the image or the port to give, the image where none was found (7).
void expectHintNamesTheRemedy(const CliRun& run, int code)
{
    const qsizetype hint = run.err.indexOf(QStringLiteral("torquell-cli: hint: "));
    ASSERT_GE(hint, 0) << run.err.toStdString();
    const QString remedy = run.err.mid(hint);
    EXPECT_TRUE(remedy.contains(QStringLiteral("--hex HEXFILE")) || remedy.contains(QStringLiteral("--port")))
        << remedy.toStdString();
    if (code == 7) {
        EXPECT_TRUE(remedy.contains(QStringLiteral("--hex HEXFILE"))) << remedy.toStdString();
    }
}

} // namespace

TEST_F(FlashCommandTest, LoadsTheVariantFileThatTheParameterFileNames)
{
    for (const auto& [clock, configuration] : {std::pair{"10MHz", 0}, std::pair{"10.667MHz", 1}}) {
        SCOPED_TRACE(clock);
        m_board.ClearLoader();
        const QString parameters = ParameterFile(QLatin1String(clock));
        const QString variant = m_folder + CFirmwareImage::VariantFileName(1, false, false, QLatin1String(clock));
        ASSERT_TRUE(WriteFile(variant, FixtureContent()));

        const CliRun run = RunCli({QStringLiteral("flash"), parameters});
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
        // Not a terminal: plain lines, one per step.
        const QStringList expected{QStringLiteral("Image: ") + variant,
                                   QStringLiteral("Port: COM1 (%1)").arg(m_board.DevicePath()),
                                   QStringLiteral("Trying to synchronize... 1 of 1001"),
                                   QStringLiteral("Downloading..."),
                                   QStringLiteral("10 %"), QStringLiteral("20 %"), QStringLiteral("30 %"),
                                   QStringLiteral("40 %"), QStringLiteral("50 %"), QStringLiteral("60 %"),
                                   QStringLiteral("70 %"), QStringLiteral("80 %"), QStringLiteral("90 %"),
                                   QStringLiteral("100 %"), QStringLiteral("Download complete !")};
        EXPECT_EQ(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_board.GetMode() == CSimBoard::Mode::Firmware; }, 5000));
        EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(FixtureContent())));
        EXPECT_EQ(boardConfiguration(m_board), configuration);
        QFile::remove(variant);
    }

    // And the port is the link's again: start runs the motor with the new firmware, stop stops it.
    const CliRun start = RunCli({QStringLiteral("start"), ParameterFile(QStringLiteral("10MHz"))});
    EXPECT_EQ(start.code, 0) << start.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_board.WithFirmware([](const CLinkFirmware& f) { return f.Status() == 1; }); }, 10000));
    const CliRun stop = RunCli({QStringLiteral("stop"), QStringLiteral("--port"), QStringLiteral("COM1")});
    EXPECT_EQ(stop.code, 0) << stop.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_board.WithFirmware([](const CLinkFirmware& f) { return f.Status() == 0; }); }, 5000));
}

TEST_F(FlashCommandTest, HexTakesTheFileGivenAndPortTakesADevice)
{
    const QString hex = HexFile(FixtureContent());
    const CliRun run = RunCli({QStringLiteral("flash"), QStringLiteral("--hex"), hex, QStringLiteral("--port"),
                               m_board.DevicePath()});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Given as a device, the port is printed alone, without the "COM1 (...)" form of the test
    // above.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Image: %1\nPort: %2\n").arg(hex, m_board.DevicePath())));
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(FixtureContent())));
    // Without a parameter file: the defaults' clock, "10MHz".
    EXPECT_EQ(boardConfiguration(m_board), 0);
}

TEST_F(FlashCommandTest, EveryFailureHasItsOwnExitCodeAndText)
{
    const QString good = HexFile(FixtureContent());
    QByteArray cut = FixtureContent();
    cut.replace(":0F1FF0008E838F82EDF075AF8075AFC002005DFC", ":0F1FF0008E838F82EDF075AF8075AFC002005DFD");
    const QString bad = m_folder + QStringLiteral("bad.hex");
    ASSERT_TRUE(WriteFile(bad, cut));
    const QString wrapping = m_folder + QStringLiteral("wrapping.hex");
    ASSERT_TRUE(WriteFile(wrapping, ":0100000011EE\r\n:02FFFF001122CD\r\n:00000001FF\r\n"));

    struct Row {
        const char* name;
        std::function<void()> arrange;
        QStringList args;
        int code;
        QString text;
        bool boardTouched;
    };
    auto flash = [&](const QString& hex) {
        return QStringList{QStringLiteral("flash"), QStringLiteral("--hex"), hex, QStringLiteral("--port"), QStringLiteral("COM1")};
    };
    std::unique_ptr<QSerialPort> holder;
    const std::vector<Row> rows{
        {"a parameter file that cannot be read", [] {},
         {QStringLiteral("flash"), TestEnv::WorkDir() + QStringLiteral("/absent.parameters")}, 1, QString(), false},
        {"a wrong command line", [] {}, {QStringLiteral("flash"), QStringLiteral("--bogus")}, 2,
         QStringLiteral("unknown option '--bogus'"), false},
        {"a record that cannot be read", [] {}, flash(bad), 3,
         QStringLiteral("Error reading HEX File... (%1, line 285: not a valid hex record)").arg(bad), false},
        {"a record the reader takes but that would load wrong", [] {}, flash(wrapping), 3,
         QStringLiteral("Error reading HEX File... (%1, line 2: the record runs past 0xFFFF)").arg(wrapping), false},
        {"a port held by another program",
         [&] {
             holder = std::make_unique<QSerialPort>(m_board.DevicePath());
             ASSERT_TRUE(holder->open(QIODevice::ReadWrite));
         },
         flash(good), 5, QStringLiteral("Error while configuring port... (COM1 (%1): ").arg(m_board.DevicePath()), false},
        {"no firmware file and no built-in image", [] {},
         {QStringLiteral("flash"), ParameterFile(QStringLiteral("10MHz"))}, 7,
         QStringLiteral("No firmware file BLDC_Sensorless_10MHZ.hex in ") + m_folder, false},
        // The runs that reach the board come last: bytes of one still on their way when the next
        // begins land where the board is touched anyway.
        {"a block refused for ever",
         [&] {
             holder.reset();
             m_board.SetLoaderFaults({.refuseBlock = 5});
         },
         flash(good), 6,
         QStringLiteral("torquell-cli: error: Data trasmission failed.\n") + CDownloadThread::TransmissionFailedHint() + '\n',
         true},
        {"the cable pulled during the transfer",
         [&] {
             m_board.SetLoaderFaults({});
             m_board.PullCableAtBlock(40);
         },
         flash(good), 8, QStringLiteral("Connection to the board lost, check the cable ! (COM1 (%1): ").arg(m_board.DevicePath()),
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        m_board.ClearReceived();
        const CliRun run = RunCli(row.args);
        EXPECT_EQ(run.code, row.code) << run.err.toStdString();
        if (!row.text.isEmpty()) {
            EXPECT_TRUE(run.err.contains(row.text)) << run.err.toStdString();
        }
        EXPECT_FALSE(run.err.isEmpty());
        // Every failure but a wrong command line (which points at --help) names what mends it.
        if (row.code != 2) {
            ASSERT_NO_FATAL_FAILURE(expectHintNamesTheRemedy(run, row.code));
        }
        EXPECT_EQ(!m_board.Received().isEmpty(), row.boardTouched);
    }
}

TEST_F(FlashCommandTest, HelpTellsTheImageChoiceAndTheExitCodes)
{
    const CliRun run = RunCli({QStringLiteral("flash"), QStringLiteral("--help")});
    ASSERT_EQ(run.code, 0);
    for (const char* text : {"--hex HEXFILE", "Hex", "built into this program", "Download complete !",
                             "Error reading HEX File...", "Couldn't find board, try reset !",
                             "Error while configuring port...", "Data trasmission failed.", " 130  interrupted"})
        EXPECT_TRUE(run.out.contains(QLatin1String(text))) << text;
    const CliRun overview = RunCli({QStringLiteral("--help")});
    EXPECT_TRUE(overview.out.contains(QStringLiteral("flash [FILE.parameters] [--hex HEXFILE] [--port COMn|DEVICE ... | --ports LIST]")));
}

TEST_F(FlashCommandTest, CtrlCStopsTheDownloadAndFreesThePort)
{
    // A loader that never answers keeps the program synchronizing, so the signal lands at a known
    // stage.
    m_board.SetLoaderFaults({.silent = true});
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QStringLiteral(TORQUELL_CLI),
                  {QStringLiteral("flash"), QStringLiteral("--hex"), HexFile(FixtureContent()), QStringLiteral("--port"), QStringLiteral("COM1")});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Output arrives in pieces that may split the line, so it is collected before searching.
        out += process.readAllStandardOutput();
        return out.contains("Trying to synchronize... 1");
    }, 10000));
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(5000));
    // A process killed by SIGINT would count as a crash; a normal exit with 130 (128 + 2) means
    // the program handled the signal itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_TRUE(process.readAllStandardError().contains("interrupted"));
    // Opens only if the program has let go of the port.
    QSerialPort port(m_board.DevicePath());
    EXPECT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
}

TEST_F(FlashCommandTest, AReaderOfTheProgressGoingAwayDoesNotEndTheDownload)
{
    const QString hex = HexFile(FixtureContent());
    QProcess shell;
    shell.setWorkingDirectory(TestEnv::WorkDir());
    // head leaves after one line, so later progress lines go to a pipe without a reader. The shell
    // reports head's exit status, not the program's, which is why the board's memory has to prove
    // the download.
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("'%1' flash --hex '%2' --port COM1 | head -n 1")
                                           .arg(QStringLiteral(TORQUELL_CLI), hex)});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.readAllStandardOutput(), QByteArray("Image: ") + hex.toLocal8Bit() + "\n");
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_board.WithLoader([](const CBootLoader& l) { return l.Started(); }); }, 10000));
    EXPECT_TRUE(MemoryEquals(m_board, CExpectedMemory(FixtureContent())));
}
