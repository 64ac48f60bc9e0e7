#include "cli/RunCommandSupport.h"

namespace {

// The summary's row of a board: its device, a result, the bytes and the time in their forms.
void expectSummaryRow(const CliTable& summary, const QString& device, const QString& out)
{
    const QStringList row = summary.Row(device);
    EXPECT_EQ(summary.Cell(row, QStringLiteral("Device")), device) << out.toStdString();
    EXPECT_FALSE(summary.Cell(row, QStringLiteral("Result")).isEmpty()) << out.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(summary.Cell(row, QStringLiteral("Bytes"))).hasMatch()) << out.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d s$")).match(summary.Cell(row, QStringLiteral("Time"))).hasMatch()) << out.toStdString();
}

// The report of a board that locked: its time to Locked, the held speed and the statuses in order.
void expectLockedRunReported(const QJsonObject& good)
{
    const double lockTime = good.value(QStringLiteral("lock_time_s")).toDouble();
    EXPECT_GT(lockTime, 0.0);
    const QJsonObject speed = good.value(QStringLiteral("speed_rpm")).toObject();
    EXPECT_GE(speed.value(QStringLiteral("min")).toDouble(), 100.0);
    EXPECT_LE(speed.value(QStringLiteral("min")).toDouble(), speed.value(QStringLiteral("mean")).toDouble());
    EXPECT_LE(speed.value(QStringLiteral("mean")).toDouble(), speed.value(QStringLiteral("max")).toDouble());
    EXPECT_FALSE(good.value(QStringLiteral("speed_samples")).toArray().isEmpty());
    EXPECT_FALSE(good.value(QStringLiteral("duty_samples")).toArray().isEmpty());
    for (const QJsonValue& sample : good.value(QStringLiteral("speed_samples")).toArray())
        EXPECT_GE(sample.toObject().value(QStringLiteral("t_s")).toDouble(), lockTime);
    QStringList texts;
    for (const QJsonValue& entry : good.value(QStringLiteral("statuses")).toArray())
        texts << entry.toObject().value(QStringLiteral("text")).toString();
    EXPECT_GT(texts.indexOf(QStringLiteral("Running: Locked")), texts.indexOf(QStringLiteral("Running: Accelerating"))) << texts.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(texts.last(), QStringLiteral("Stopped: User Stop"));
}

} // namespace

TEST(RunCommand, FourBoardsAtOnceEachWithItsVerdictReportAndCode)
{
    // One locks, one never locks, one loses its cable once locked, one never answers.
    std::array<CSimBoard, 4> boards{CSimBoard(), CSimBoard(stalling()), CSimBoard(), CSimBoard()};
    QStringList devices;
    for (CSimBoard& board : boards) {
        QString error;
        ASSERT_TRUE(board.Open(&error)) << error.toStdString();
        devices << board.DevicePath();
    }
    boards[3].SetSilent(true);
    const QString file = parameterFile();

    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QStringLiteral(TORQUELL_CLI),
                  {QStringLiteral("run"), file, QStringLiteral("--ports"), devices.join(QLatin1Char(',')),
                   QStringLiteral("--lock-timeout"), QStringLiteral("6"), QStringLiteral("--hold"), QStringLiteral("1.5"),
                   QStringLiteral("--min-rpm"), QStringLiteral("100"), QStringLiteral("--json"),
                   TestEnv::WorkDir() + QStringLiteral("/run.json")});
    ASSERT_TRUE(process.waitForStarted());
    // Pulled once the command has seen it locked: it asks a locked motor for its control value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return locked(boards[2]) && BoardFrames(boards[2]).contains(QStringLiteral("50 00 00")); }, 10000));
    boards[2].Close();
    const CliRun run = FinishCli(process);
    // The worst of 0, 5, 6 and 3.
    EXPECT_EQ(run.code, 6) << run.out.toStdString() << run.err.toStdString();

    // A table of a row per board whose columns line up, whatever the lengths of the device names.
    const CliTable summary = ReadCliTable(run.out);
    EXPECT_EQ(summary.heads, (QStringList{QStringLiteral("Port"), QStringLiteral("Device"), QStringLiteral("Result"),
                                          QStringLiteral("Bytes"), QStringLiteral("Time")}));
    EXPECT_EQ(summary.rows.size(), 4) << run.out.toStdString();
    EXPECT_TRUE(summary.linedUp) << run.out.toStdString();
    // Every report holds to the schema and tells its own end.
    const struct {
        const char* result;
        int code;
        bool lockTime;
        bool stopConfirmed;
    } rows[] = {{"pass", 0, true, true}, {"no-lock", 5, false, true}, {"port-lost", 6, true, false}, {"no-answer", 3, false, false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].result);
        const QJsonObject report = readJson(reportOf(devices[i]));
        ASSERT_FALSE(report.isEmpty()) << reportOf(devices[i]).toStdString();
        EXPECT_TRUE(holdsToSchema(report));
        const QJsonObject verdict = report.value(QStringLiteral("verdict")).toObject();
        EXPECT_EQ(verdict.value(QStringLiteral("result")).toString(), QLatin1String(rows[i].result));
        EXPECT_EQ(verdict.value(QStringLiteral("exit_code")).toInt(), rows[i].code);
        EXPECT_EQ(verdict.value(QStringLiteral("pass")).toBool(), rows[i].code == 0);
        EXPECT_EQ(verdict.value(QStringLiteral("reasons")).toArray().isEmpty(), rows[i].code == 0);
        EXPECT_EQ(!report.value(QStringLiteral("lock_time_s")).isNull(), rows[i].lockTime);
        EXPECT_EQ(report.value(QStringLiteral("stop_confirmed")).toBool(), rows[i].stopConfirmed);
        EXPECT_EQ(report.value(QStringLiteral("device")).toString(), devices[i]);
        EXPECT_EQ(report.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("file")).toString(),
                  QStringLiteral("bench.parameters"));
        expectSummaryRow(summary, devices[i], run.out);
    }

    // The locked board: its time to Locked, the held speed, the statuses in order, and stopped.
    const QJsonObject good = readJson(reportOf(devices[0]));
    expectLockedRunReported(good);
    EXPECT_EQ(status(boards[0]), 0);

    // The board that never locked is stopped; its verdict says why.
    EXPECT_EQ(status(boards[1]), 0);
    EXPECT_EQ(readJson(reportOf(devices[1])).value(QStringLiteral("verdict")).toObject().value(QStringLiteral("reasons")).toArray(),
              QJsonArray{QStringLiteral("not locked within 6 s")});
    // The pulled cable is told, with the motor that may still turn.
    EXPECT_TRUE(run.out.contains(QStringLiteral("port lost: the motor may still turn"))) << run.out.toStdString();
    // A hash of the file's bytes.
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(good.value(QStringLiteral("parameters")).toObject().value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(source.readAll(), QCryptographicHash::Sha256).toHex()));
    // No traces in the working folder.
    EXPECT_FALSE(QFile::exists(TestEnv::WorkDir() + QStringLiteral("/rs232.txt")));
}

TEST(RunCommand, TheRecordedCurveComesInTheReportAndLimitsGiveTheVerdict)
{
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    // Hall sensors recording 20 step times.
    const QString file = parameterFile([](CBLDCParameters& set) {
        // The curve option is accepted only with mode 0 and recording on; the default set is
        // refused in the test of wrong command lines. The number of points is set before
        // ResizeTable, which takes no size of its own.
        set.m_nBldcMode = 0;
        set.m_bRecordMode = true;
        set.m_acceleratingRamp.m_nNbPoints = 20;
        set.m_acceleratingRamp.ResizeTable();
    });
    // All rows write to this one file, so each report is read before the next run replaces it.
    const QString json = TestEnv::WorkDir() + QStringLiteral("/one.json");
    // The limits alone decide between 0 and 4. A lock always takes more than 0 s, so
    // --max-lock-time 0 must fail, and 100000 rpm is out of the motor's reach. Reasons are
    // compared by their ending, because they begin with measured values that differ from run to
    // run.
    const struct {
        const char* what;
        QStringList limits;
        int code;
        const char* reason;
    } rows[] = {
        {"within", {QStringLiteral("--min-rpm"), QStringLiteral("1"), QStringLiteral("--max-lock-time"), QStringLiteral("60")}, 0, nullptr},
        {"too slow", {QStringLiteral("--min-rpm"), QStringLiteral("100000")}, 4, " rpm while holding, less than 100000 rpm"},
        {"too late", {QStringLiteral("--max-lock-time"), QStringLiteral("0")}, 4, ", more than 0 s"},
    };
    // The rows share one board, so each run must leave it stopped and ready for the next start.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const CliRun run = RunCli(QStringList{QStringLiteral("run"), file, QStringLiteral("--port"), board.DevicePath(),
                                              QStringLiteral("--hold"), QStringLiteral("0.5"), QStringLiteral("--curve"),
                                              QStringLiteral("--json"), json} + row.limits);
        EXPECT_EQ(run.code, row.code) << run.out.toStdString() << run.err.toStdString();
        const QJsonObject report = readJson(json);
        EXPECT_TRUE(holdsToSchema(report));
        // The curve is expected in the failed runs too: a broken limit changes the verdict, not
        // what is recorded.
        EXPECT_EQ(report.value(QStringLiteral("recorded_curve")).toObject().value(QStringLiteral("step_times")).toArray().size(), 20);
        const QJsonArray reasons = report.value(QStringLiteral("verdict")).toObject().value(QStringLiteral("reasons")).toArray();
        if (row.reason) {
            // Only the broken limit may be named. This is an assertion that ends the test, as
            // reasons[0] is read next.
            ASSERT_EQ(reasons.size(), 1);
            EXPECT_TRUE(reasons[0].toString().endsWith(QLatin1String(row.reason))) << reasons[0].toString().toStdString();
        } else {
            EXPECT_TRUE(reasons.isEmpty());
        }
        EXPECT_EQ(status(board), 0);
    }
}

TEST(RunCommand, WrongCommandLinesAreRefused)
{
    const QString file = parameterFile();
    const struct {
        QStringList args;
        QString error;
    } rows[] = {
        {{file, QStringLiteral("--hold"), QStringLiteral("x")}, QStringLiteral("torquell-cli run: --hold needs a number of seconds\n")},
        {{file, QStringLiteral("--min-rpm"), QStringLiteral("-5")}, QStringLiteral("torquell-cli run: --min-rpm needs a speed in rpm\n")},
        {{file, QStringLiteral("--curve"), QStringLiteral("--port"), QStringLiteral("/dev/null")},
         QStringLiteral("torquell-cli run: --curve needs a set in Hall-sensor record mode (BLDC Mode 0, Record on)\n")},
        {{}, QStringLiteral("torquell-cli run: no parameter file given\n")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.join(QLatin1Char(' ')).toStdString());
        const CliRun run = RunCli(QStringList{QStringLiteral("run")} + row.args);
        EXPECT_EQ(run.code, 2);
        EXPECT_TRUE(run.err.startsWith(row.error)) << run.err.toStdString();
    }

    // A report that cannot be written (a file holds its folder's name): no motor starts.
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    const QString blocker = WriteWorkFile(QStringLiteral("reports"), "not a folder");
    const QString json = blocker + QStringLiteral("/run.json");
    const CliRun run = RunCli({QStringLiteral("run"), file, QStringLiteral("--port"), board.DevicePath(), QStringLiteral("--json"), json});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("torquell-cli: error: cannot write %1: %2 is there and is no folder\n")
                                       .arg(json, blocker)))
        << run.err.toStdString();
    EXPECT_EQ(board.ReceivedCount(), 0);
}

TEST(RunCommand, ABoardWhoseReportsNoMotorCanGiveNeverPasses)
{
    const struct {
        const char* what;
        int polePairs;
        CMotorConfig motor;
        const char* reason;
    } rows[] = {
        {"no pole pairs", 0, {}, "no plausible speed while holding: "},
        {"a step of no time", 1, {.reportedPeriod = 0}, "no plausible speed while holding: "},
        {"a control value past the period", 1, {.reportedControlValue = 0xFFFF}, "no plausible duty cycle while holding: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CSimBoard board(row.motor);
        ASSERT_TRUE(board.Open());
        const QString file = parameterFile([&](CBLDCParameters& set) { set.m_nPolePairs = row.polePairs; });
        const QString json = TestEnv::WorkDir() + QStringLiteral("/broken.json");
        QFile::remove(json);
        const CliRun run = RunCli({QStringLiteral("run"), file, QStringLiteral("--port"), board.DevicePath(), QStringLiteral("--hold"),
                                   QStringLiteral("1"), QStringLiteral("--min-rpm"), QStringLiteral("100"), QStringLiteral("--json"), json});
        EXPECT_EQ(run.code, 7) << run.out.toStdString() << run.err.toStdString();
        const QJsonObject report = readJson(json);
        EXPECT_TRUE(holdsToSchema(report));
        const QJsonObject verdict = report.value(QStringLiteral("verdict")).toObject();
        EXPECT_EQ(verdict.value(QStringLiteral("result")).toString(), QStringLiteral("implausible"));
        EXPECT_FALSE(verdict.value(QStringLiteral("pass")).toBool());
        EXPECT_EQ(verdict.value(QStringLiteral("exit_code")).toInt(), 7);
        const QJsonArray reasons = verdict.value(QStringLiteral("reasons")).toArray();
        ASSERT_FALSE(reasons.isEmpty());
        EXPECT_TRUE(reasons[0].toString().startsWith(QLatin1String(row.reason))) << reasons[0].toString().toStdString();
        // What is reported is what a motor can have: nothing infinite, negative or past 100 %.
        for (const QJsonValue& sample : report.value(QStringLiteral("speed_samples")).toArray())
            EXPECT_GE(sample.toObject().value(QStringLiteral("value")).toDouble(), 0.0);
        for (const QJsonValue& sample : report.value(QStringLiteral("duty_samples")).toArray()) {
            EXPECT_GE(sample.toObject().value(QStringLiteral("value")).toDouble(), 0.0);
            EXPECT_LE(sample.toObject().value(QStringLiteral("value")).toDouble(), 100.0);
        }
        // The line says why, with no speed that no motor turns at.
        EXPECT_TRUE(run.out.contains(QStringLiteral(": ") + QLatin1String(row.reason))) << run.out.toStdString();
        EXPECT_FALSE(run.out.contains(QStringLiteral("pass"))) << run.out.toStdString();
        EXPECT_FALSE(QRegularExpression(QStringLiteral("-\\d|inf|nan")).match(run.out).hasMatch()) << run.out.toStdString();
        EXPECT_TRUE(report.value(QStringLiteral("stop_confirmed")).toBool());
        EXPECT_EQ(status(board), 0);
    }
}

TEST(RunCommand, ALockedMotorWhoseStopIsNotConfirmedIsToldSoWithItsReason)
{
    // A board that locks, then says nothing of its stop.
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    const QString json = TestEnv::WorkDir() + QStringLiteral("/unconfirmed.json");
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("run"), parameterFile(), QStringLiteral("--port"), board.DevicePath(),
                                                 QStringLiteral("--hold"), QStringLiteral("1"), QStringLiteral("--json"), json});
    ASSERT_TRUE(process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return BoardFrames(board).contains(QStringLiteral("50 00 00")); }, 10000));
    board.SetSilent(true);
    const CliRun run = FinishCli(process);
    EXPECT_EQ(run.code, 3) << run.out.toStdString() << run.err.toStdString();
    const QJsonObject report = readJson(json);
    EXPECT_TRUE(holdsToSchema(report));
    const QJsonObject verdict = report.value(QStringLiteral("verdict")).toObject();
    EXPECT_EQ(verdict.value(QStringLiteral("result")).toString(), QStringLiteral("stop-unconfirmed"));
    EXPECT_EQ(verdict.value(QStringLiteral("reasons")).toArray(), QJsonArray{QStringLiteral("the stop was not confirmed")});
    EXPECT_FALSE(report.value(QStringLiteral("stop_confirmed")).toBool());
    EXPECT_FALSE(report.value(QStringLiteral("lock_time_s")).isNull());
}
