#include "support/LinkTestSupport.h"

#include "support/CliRun.h"
#include "support/TextCapture.h"

#include "cli/Commands.h"
#include "cli/Interrupts.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The parts of JSON Schema the report's schema uses: type, const, enum, required, properties,
// additionalProperties false, items, minItems, minimum, maximum, pattern, if/then/else and $ref
// into $defs. Returns
// what is wrong, with where; empty when the value holds to the schema.
QString schemaErrors(const QJsonValue& value, const QJsonObject& schema, const QJsonObject& root, const QString& where)
{
    if (schema.contains(QStringLiteral("$ref"))) {
        const QString ref = schema.value(QStringLiteral("$ref")).toString();
        const QJsonObject target = root.value(QStringLiteral("$defs")).toObject().value(ref.section(QLatin1Char('/'), -1)).toObject();
        if (target.isEmpty())
            return where + QStringLiteral(": unknown $ref ") + ref;
        return schemaErrors(value, target, root, where);
    }
    const auto typeIs = [&value](const QString& type) {
        if (type == QLatin1String("integer"))
            return value.isDouble() && value.toDouble() == std::floor(value.toDouble());
        return (type == QLatin1String("object") && value.isObject()) || (type == QLatin1String("array") && value.isArray())
               || (type == QLatin1String("string") && value.isString()) || (type == QLatin1String("number") && value.isDouble())
               || (type == QLatin1String("boolean") && value.isBool()) || (type == QLatin1String("null") && value.isNull());
    };
    if (schema.contains(QStringLiteral("type"))) {
        const QJsonValue type = schema.value(QStringLiteral("type"));
        QStringList types;
        if (type.isArray()) {
            for (const QJsonValue& one : type.toArray())
                types << one.toString();
        } else {
            types << type.toString();
        }
        if (std::none_of(types.cbegin(), types.cend(), typeIs))
            return where + QStringLiteral(": not of type ") + types.join(QLatin1Char('|'));
    }
    if (schema.contains(QStringLiteral("const")) && value != schema.value(QStringLiteral("const")))
        return where + QStringLiteral(": not the constant");
    if (schema.contains(QStringLiteral("enum")) && !schema.value(QStringLiteral("enum")).toArray().contains(value))
        return where + QStringLiteral(": not one of the enum");
    if (schema.contains(QStringLiteral("if"))) {
        const bool holds = schemaErrors(value, schema.value(QStringLiteral("if")).toObject(), root, where).isEmpty();
        const QString branch = holds ? QStringLiteral("then") : QStringLiteral("else");
        if (schema.contains(branch)) {
            const QString wrong = schemaErrors(value, schema.value(branch).toObject(), root, where);
            if (!wrong.isEmpty())
                return wrong + QStringLiteral(" (the ") + branch + QStringLiteral(" of an if)");
        }
    }
    if (value.isArray() && schema.contains(QStringLiteral("minItems"))
        && value.toArray().size() < schema.value(QStringLiteral("minItems")).toInt())
        return where + QStringLiteral(": fewer items than the minimum");
    if (value.isDouble()) {
        if (schema.contains(QStringLiteral("minimum")) && value.toDouble() < schema.value(QStringLiteral("minimum")).toDouble())
            return where + QStringLiteral(": below the minimum");
        if (schema.contains(QStringLiteral("maximum")) && value.toDouble() > schema.value(QStringLiteral("maximum")).toDouble())
            return where + QStringLiteral(": above the maximum");
    }
    if (value.isString() && schema.contains(QStringLiteral("pattern"))
        && !QRegularExpression(schema.value(QStringLiteral("pattern")).toString()).match(value.toString()).hasMatch())
        return where + QStringLiteral(": does not match the pattern");
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        for (const QJsonValue& name : schema.value(QStringLiteral("required")).toArray()) {
            if (!object.contains(name.toString()))
                return where + QStringLiteral(": lacks ") + name.toString();
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!properties.contains(it.key())) {
                if (schema.value(QStringLiteral("additionalProperties")) == QJsonValue(false))
                    return where + QStringLiteral(": unexpected ") + it.key();
                continue;
            }
            const QString wrong = schemaErrors(it.value(), properties.value(it.key()).toObject(), root, where + QLatin1Char('.') + it.key());
            if (!wrong.isEmpty())
                return wrong;
        }
    }
    if (value.isArray() && schema.contains(QStringLiteral("items"))) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString wrong = schemaErrors(array[i], schema.value(QStringLiteral("items")).toObject(), root,
                                               QStringLiteral("%1[%2]").arg(where).arg(i));
            if (!wrong.isEmpty())
                return wrong;
        }
    }
    return QString();
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

::testing::AssertionResult holdsToSchema(const QJsonObject& report)
{
    const QJsonObject schema = readJson(QStringLiteral(TORQUELL_SOURCE_DIR "/docs/run-report.schema.json"));
    if (schema.isEmpty())
        return ::testing::AssertionFailure() << "the schema cannot be read";
    const QString wrong = schemaErrors(report, schema, schema, QStringLiteral("report"));
    if (!wrong.isEmpty())
        return ::testing::AssertionFailure() << wrong.toStdString();
    return ::testing::AssertionSuccess();
}

// Defaults with changes, saved where the command line will load it.
QString parameterFile(const std::function<void(CBLDCParameters&)>& change = [](CBLDCParameters&) {})
{
    CBLDCParameters set;
    LoadDefaults(set);
    change(set);
    const QString path = TestEnv::WorkDir() + QStringLiteral("/bench.parameters");
    set.Save(path);
    return path;
}

QString reportOf(const QString& device)
{
    return TestEnv::WorkDir() + QStringLiteral("/run-%1.json").arg(QFileInfo(device).fileName());
}

bool locked(const CSimBoard& board)
{
    return board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.GetPhase() == CLinkFirmware::Locked; });
}

int status(const CSimBoard& board)
{
    return board.WithFirmware([](const CLinkFirmware& firmware) { return firmware.Status(); });
}

CMotorConfig stalling()
{
    CMotorConfig motor;
    motor.neverLocks = true;
    return motor;
}

// Opens every board; their devices, fewer when one would not open.
template <size_t N>
QStringList openAll(std::array<CSimBoard, N>& boards)
{
    QStringList devices;
    for (CSimBoard& board : boards) {
        QString error;
        if (!board.Open(&error)) {
            ADD_FAILURE() << error.toStdString();
            break;
        }
        devices << board.DevicePath();
    }
    return devices;
}

// After a Ctrl+C: every motor stopped, and each report says it was interrupted and the stop confirmed.
template <size_t N>
void expectInterruptedAndStopped(const std::array<CSimBoard, N>& boards, const QStringList& devices)
{
    for (size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(devices[qsizetype(i)].toStdString());
        EXPECT_EQ(status(boards[i]), 0);
        const QJsonObject report = readJson(reportOf(devices[qsizetype(i)]));
        EXPECT_TRUE(holdsToSchema(report));
        EXPECT_EQ(report.value(QStringLiteral("verdict")).toObject().value(QStringLiteral("result")).toString(), QStringLiteral("interrupted"));
        EXPECT_TRUE(report.value(QStringLiteral("stop_confirmed")).toBool());
    }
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
        // The summary's row.
        const QStringList row = summary.Row(devices[i]);
        EXPECT_EQ(summary.Cell(row, QStringLiteral("Device")), devices[i]) << run.out.toStdString();
        EXPECT_FALSE(summary.Cell(row, QStringLiteral("Result")).isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+$")).match(summary.Cell(row, QStringLiteral("Bytes"))).hasMatch()) << run.out.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d s$")).match(summary.Cell(row, QStringLiteral("Time"))).hasMatch()) << run.out.toStdString();
    }

    // The locked board: its time to Locked, the held speed, the statuses in order, and stopped.
    const QJsonObject good = readJson(reportOf(devices[0]));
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
        set.m_nBldcMode = 0;
        set.m_bRecordMode = true;
        set.m_acceleratingRamp.m_nNbPoints = 20;
        set.m_acceleratingRamp.ResizeTable();
    });
    const QString json = TestEnv::WorkDir() + QStringLiteral("/one.json");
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
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const CliRun run = RunCli(QStringList{QStringLiteral("run"), file, QStringLiteral("--port"), board.DevicePath(),
                                              QStringLiteral("--hold"), QStringLiteral("0.5"), QStringLiteral("--curve"),
                                              QStringLiteral("--json"), json} + row.limits);
        EXPECT_EQ(run.code, row.code) << run.out.toStdString() << run.err.toStdString();
        const QJsonObject report = readJson(json);
        EXPECT_TRUE(holdsToSchema(report));
        EXPECT_EQ(report.value(QStringLiteral("recorded_curve")).toObject().value(QStringLiteral("step_times")).toArray().size(), 20);
        const QJsonArray reasons = report.value(QStringLiteral("verdict")).toObject().value(QStringLiteral("reasons")).toArray();
        if (row.reason) {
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

TEST(SeveralPorts, StartAndStopReachEveryBoardAndAMissingOneFailsAlone)
{
    std::array<CSimBoard, 2> boards;
    for (CSimBoard& board : boards)
        ASSERT_TRUE(board.Open());
    const QString missing = TestEnv::WorkDir() + QStringLiteral("/no-tty");
    const QStringList ports{QStringLiteral("--port"), boards[0].DevicePath(), QStringLiteral("--ports"),
                            missing + QLatin1Char(',') + boards[1].DevicePath()};

    const CliRun start = RunCli(QStringList{QStringLiteral("start"), parameterFile()} + ports);
    EXPECT_EQ(start.code, 1) << start.out.toStdString() << start.err.toStdString();
    EXPECT_TRUE(start.err.contains(QStringLiteral("Cannot open ") + missing)) << start.err.toStdString();
    for (const CSimBoard& board : boards)
        EXPECT_TRUE(QTest::qWaitFor([&] { return status(board) == 1; }, 5000));

    const CliRun stop = RunCli(QStringList{QStringLiteral("stop")} + ports);
    EXPECT_EQ(stop.code, 1) << stop.out.toStdString() << stop.err.toStdString();
    for (const CSimBoard& board : boards)
        EXPECT_EQ(status(board), 0);
    // The tables, in the order the ports were given.
    const struct {
        const CliRun& run;
        const char* done;
    } tables[] = {{start, "started"}, {stop, "Motor stopped (user stop)"}};
    for (const auto& table : tables) {
        // Each board's end on a line of its own as it comes, then the tool's version and the
        // table.
        const QStringList out = table.run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_TRUE(out.contains(QStringLiteral("%1: port error").arg(missing))) << table.run.out.toStdString();
        EXPECT_TRUE(out.contains(boards[1].DevicePath() + QStringLiteral(": ") + QLatin1String(table.done)))
            << table.run.out.toStdString();
        const qsizetype heading = out.indexOf(QRegularExpression(QStringLiteral("^Port +Device +Result +Bytes +Time$")));
        ASSERT_GT(heading, 0) << table.run.out.toStdString();
        EXPECT_TRUE(out[heading - 1].startsWith(QStringLiteral("torquell-cli "))) << out[heading - 1].toStdString();
        QStringList lines = out.mid(heading);
        // A start says what it left behind, under its table.
        if (&table.run == &start) {
            ASSERT_EQ(lines.size(), 5) << table.run.out.toStdString();
            EXPECT_EQ(lines.takeLast(), QStringLiteral("The motors run on every port that started and keep running. "
                                                       "To stop them: torquell-cli stop --ports ")
                                            + boards[0].DevicePath() + QLatin1Char(',') + ports.last());
        }
        ASSERT_EQ(lines.size(), 4) << table.run.out.toStdString();
        EXPECT_TRUE(lines[1].startsWith(boards[0].DevicePath() + QLatin1Char(' '))) << lines[1].toStdString();
        EXPECT_TRUE(lines[1].contains(QLatin1String(table.done))) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].startsWith(missing + QLatin1Char(' '))) << lines[2].toStdString();
        EXPECT_TRUE(lines[2].contains(QStringLiteral("port error"))) << lines[2].toStdString();
        EXPECT_TRUE(lines[3].contains(QLatin1String(table.done))) << lines[3].toStdString();
    }
}

#ifdef TORQUELL_BOARDSIM
TEST(ManyBoards, TheBoardProgramServesCountBoardsWithTheirOwnFaultsAndPrintsTheMapping)
{
    QProcess boardsim;
    boardsim.setWorkingDirectory(TestEnv::WorkDir());
    boardsim.start(QStringLiteral(TORQUELL_BOARDSIM), {QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--setup"),
                                                       QStringLiteral("COM2"), QStringLiteral("--fault"), QStringLiteral("2:silent"),
                                                       QStringLiteral("--fault"), QStringLiteral("3:no-lock")});
    ASSERT_TRUE(boardsim.waitForStarted());
    QString said;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        said += QString::fromLocal8Bit(boardsim.readAllStandardOutput());
        return said.contains(QStringLiteral("Stop with Ctrl+C."));
    }, 10000)) << said.toStdString();
    // A line per board, with the COM port pointed at it, then the list for --ports.
    const QRegularExpression on(QStringLiteral("^board (\\d) on (\\S+) \\(COM(\\d)\\)$"), QRegularExpression::MultilineOption);
    QStringList devices;
    for (const QRegularExpressionMatch& match : on.globalMatch(said)) {
        EXPECT_EQ(match.captured(1).toInt(), devices.size() + 1);
        EXPECT_EQ(match.captured(3).toInt(), devices.size() + 2);
        devices << match.captured(2);
    }
    ASSERT_EQ(devices.size(), 3) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("All at once: --ports COM2,COM3,COM4\n"))) << said.toStdString();

    const CliRun run = RunCli({QStringLiteral("run"), parameterFile(), QStringLiteral("--ports"), QStringLiteral("COM2,COM3,COM4"),
                               QStringLiteral("--lock-timeout"), QStringLiteral("4"), QStringLiteral("--hold"), QStringLiteral("0.6")});
    // The worst of 0, 3 and 5.
    EXPECT_EQ(run.code, 5) << run.out.toStdString() << run.err.toStdString();
    const struct {
        const char* port;
        const char* result;
    } rows[] = {{"COM2", "pass: "}, {"COM3", "no answer from the board"}, {"COM4", "not locked within 4 s"}};
    const CliTable summary = ReadCliTable(run.out);
    EXPECT_TRUE(summary.linedUp) << run.out.toStdString();
    for (int i = 0; i < 3; ++i) {
        const QStringList row = summary.Row(QLatin1String(rows[i].port));
        EXPECT_EQ(summary.Cell(row, QStringLiteral("Device")), devices[i]) << run.out.toStdString();
        EXPECT_TRUE(summary.Cell(row, QStringLiteral("Result")).startsWith(QLatin1String(rows[i].result))) << run.out.toStdString();
    }

    boardsim.terminate();
    ASSERT_TRUE(boardsim.waitForFinished(10000));
    EXPECT_EQ(boardsim.exitCode(), 0);
    // The profile's ports are put back.
    EXPECT_TRUE(Profile::GetString(QStringLiteral("Ports"), QStringLiteral("COM2")).isEmpty());

    // A fault of a board that is not there is refused.
    QProcess wrong;
    wrong.start(QStringLiteral(TORQUELL_BOARDSIM), {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--fault"),
                                                    QStringLiteral("3:silent")});
    ASSERT_TRUE(wrong.waitForFinished(10000));
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(wrong.readAllStandardError().contains("--fault takes I:FAULT with I from 1 to 2"));
}
#endif

TEST(RunCommand, CtrlCStopsEveryMotorAndEachReportSaysSo)
{
    std::array<CSimBoard, 2> boards;
    const QStringList devices = openAll(boards);
    ASSERT_EQ(devices.size(), 2);
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("run"), parameterFile(), QStringLiteral("--ports"),
                                                 devices.join(QLatin1Char(',')), QStringLiteral("--hold"), QStringLiteral("60"),
                                                 QStringLiteral("--json"), TestEnv::WorkDir() + QStringLiteral("/run.json")});
    ASSERT_TRUE(process.waitForStarted());
    // Both held: the command asked each locked motor for its control value.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(boards.begin(), boards.end(), [](const CSimBoard& board) {
            return BoardFrames(board).contains(QStringLiteral("50 00 00"));
        });
    }, 10000));
    ::kill(pid_t(process.processId()), SIGINT);
    const CliRun run = FinishCli(process);
    EXPECT_EQ(run.code, 130) << run.out.toStdString() << run.err.toStdString();
    expectInterruptedAndStopped(boards, devices);
    for (const QString& device : devices)
        EXPECT_TRUE(run.out.contains(QStringLiteral("%1: interrupted: motor stopped\n").arg(device))) << run.out.toStdString();
}

TEST(SeveralPorts, OnATerminalEachPortHasALineRedrawnInPlace)
{
    std::array<CSimBoard, 2> boards;
    for (CSimBoard& board : boards)
        ASSERT_TRUE(board.Open());
    // The command's output goes to a pseudo-terminal of the test's own.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QByteArray slave = ::ptsname(master);
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.setChildProcessModifier([slave] {
        const int fd = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        if (fd >= 0)
            ::dup2(fd, STDOUT_FILENO);
    });
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("run"), parameterFile(), QStringLiteral("--hold"), QStringLiteral("0.6"),
                                                 QStringLiteral("--ports"), boards[0].DevicePath() + QLatin1Char(',') + boards[1].DevicePath()});
    const CliRun run = FinishCli(process);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    QByteArray shown;
    char buffer[4096];
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, qsizetype(n));
    ::close(master);
    // Every drawing goes back up a line (two ports), clears each line and writes the port, then
    // its text in a column of its own two spaces past the longest port name, whatever the names'
    // lengths; the last one shows where each board ended, the table follows.
    const QByteArray up = "\x1b[1A";
    EXPECT_GT(shown.count(up), 4) << shown.toStdString();
    const QByteArray last = shown.mid(shown.lastIndexOf(up));
    const qsizetype column = std::max(boards[0].DevicePath().size(), boards[1].DevicePath().size()) + 2;
    for (const CSimBoard& board : boards) {
        const QByteArray start = "\r\x1b[2K" + board.DevicePath().leftJustified(column).toLocal8Bit();
        EXPECT_TRUE(last.contains(start + "pass: ")) << last.toStdString();
        EXPECT_TRUE(shown.contains(start + "waiting for Locked")) << shown.toStdString();
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nPort +Device +Result +Bytes +Time\r?\n")).match(QString::fromLocal8Bit(last)).hasMatch())
        << last.toStdString();
    // Nothing of it went where plain lines go.
    EXPECT_FALSE(run.out.contains(QStringLiteral("waiting for Locked")));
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

// A Ctrl+C taken on the main thread just after a board's worker looked for one and before its
// hold's event loop runs: seen at once, not at the end of a 60 s hold.
TEST(RunCommand, ACtrlCJustAfterTheLookEndsTheHoldAtOnce)
{
    std::array<CSimBoard, 2> boards;
    const QStringList devices = openAll(boards);
    ASSERT_EQ(devices.size(), 2);
    static std::atomic<bool> raised{false};
    static QElapsedTimer sinceRaised;
    raised = false;
    // The signal is raised and taken (the main thread has emitted Interrupted) before the
    // worker's event loop runs.
    Cli::CInterrupts::SetWaitHook([](const char* what, const Cli::CInterrupts& interrupts) {
        if (std::strcmp(what, "hold") != 0 || raised.exchange(true))
            return;
        sinceRaised.start();
        ::raise(SIGINT);
        QDeadlineTimer taken(10000);
        while (interrupts.Received() == 0 && !taken.hasExpired())
            std::this_thread::yield();
    });
    const int code = Cli::RunRun({parameterFile(), QStringLiteral("--ports"), devices.join(QLatin1Char(',')), QStringLiteral("--hold"),
                                  QStringLiteral("60"), QStringLiteral("--json"), TestEnv::WorkDir() + QStringLiteral("/run.json")});
    const qint64 endedMs = raised ? sinceRaised.elapsed() : -1;
    Cli::CInterrupts::SetWaitHook(nullptr);
    ASSERT_TRUE(raised);
    EXPECT_EQ(code, 130);
    // Far sooner than the hold's end (the stop and its confirmation take well under a second
    // here); the bound is only a deadline for a loaded machine.
    EXPECT_LT(endedMs, 20000);
    RecordProperty("ms_from_signal_to_every_motor_stopped", std::to_string(endedMs));
    expectInterruptedAndStopped(boards, devices);
}
