#include "support/LinkTestSupport.h"

#include "serial/PartialImages.h"

#include "support/CliRun.h"
#include "support/TextCapture.h"

#include <QDir>

#include <functional>

namespace {

// Hall sensors with Hall code 000 in state 0: loads with a warning, which --strict refuses.
const QByteArray kHallWarning = "[System Properties][BLDC Mode][0x00000000]\r\n"
                                "[System Properties\\Hall States][Hall0][0x00000000]\r\n";

// An error exit and what its hint must name.
struct HintRow {
    const char* what;
    QStringList args;
    QString fault; // kSilent: the board says nothing; kMarked: the port is marked with a partial image
    int code;
    QString names; // what the hint must name
};

const QString kSilent = QStringLiteral("silent");
const QString kMarked = QStringLiteral("partial");

// A command line of these words.
QStringList a(std::initializer_list<const char*> words)
{
    QStringList list;
    for (const char* word : words)
        list << QLatin1String(word);
    return list;
}

// Every command's error exits, with the parameter file and the board's port to give them.
std::vector<HintRow> hintRows(const QString& file, const QString& port)
{
    const QString work = TestEnv::WorkDir();
    const QString missing = work + QStringLiteral("/missing.parameters");
    const QString noPort = work + QStringLiteral("/ttyNowhere");
    // A file where an output folder or its parent should be.
    const QString blocker = WriteWorkFile(QStringLiteral("blocker"), "not a folder");
    const QString silent = kSilent;
    const QString marked = kMarked;
    return {
        {"start: no parameter file", a({"start"}) << missing << QStringLiteral("--port") << port, {}, 1,
         QStringLiteral("FILE.parameters")},
        {"start: no such port", a({"start"}) << file << QStringLiteral("--port") << noPort, {}, 1, QStringLiteral("--port")},
        {"start: a silent board", a({"start"}) << file << QStringLiteral("--port") << port << QStringLiteral("--watch")
                                                << QStringLiteral("0.3"),
         silent, 3, QStringLiteral("--port")},
        {"start: a partial image", a({"start"}) << file << QStringLiteral("--port") << port, marked, 9,
         QStringLiteral("torquell-cli flash")},
        {"start: a CSV file that cannot be written",
         a({"start"}) << file << QStringLiteral("--port") << port << QStringLiteral("--watch") << QStringLiteral("1")
                      << QStringLiteral("--csv") << blocker + QStringLiteral("/run.csv"),
         {}, 1, QStringLiteral("--csv FILE")},
        {"start on several ports: one missing", a({"start"}) << file << QStringLiteral("--ports") << port + QLatin1Char(',') + noPort,
         {}, 1, QStringLiteral("--port")},
        {"stop: no such port", a({"stop", "--port"}) << noPort, {}, 1, QStringLiteral("--port")},
        {"stop: a silent board", a({"stop", "--port"}) << port, silent, 3, QStringLiteral("--port")},
        {"run: a silent board", a({"run"}) << file << QStringLiteral("--port") << port << QStringLiteral("--lock-timeout")
                                           << QStringLiteral("0.5"),
         silent, 3, QStringLiteral("--port")},
        {"run: a limit broken", a({"run"}) << file << QStringLiteral("--port") << port << QStringLiteral("--hold")
                                           << QStringLiteral("0.3") << QStringLiteral("--min-rpm") << QStringLiteral("100000"),
         {}, 4, QStringLiteral("--min-rpm")},
        {"run: a report that cannot be written",
         a({"run"}) << file << QStringLiteral("--port") << port << QStringLiteral("--json") << blocker + QStringLiteral("/run.json"),
         {}, 1, QStringLiteral("--json FILE")},
        {"generate: no parameter file", a({"generate"}) << missing << QStringLiteral("--out") << work, {}, 1,
         QStringLiteral("--defaults")},
        {"generate: an output folder that cannot be made", a({"generate", "--defaults", "--out"}) << blocker, {}, 1,
         QStringLiteral("--out FOLDER")},
        {"generate: a set it refuses",
         a({"generate"}) << WriteWorkFile(QStringLiteral("pwm.parameters"), "[System Properties][PWM Frequency][0x00000000]\r\n")
                         << QStringLiteral("--out") << work,
         {}, 1, QStringLiteral("--check")},
        {"generate --strict: a warning", a({"generate", "--strict"}) << WriteWorkFile(QStringLiteral("hall.parameters"), kHallWarning)
                                                                     << QStringLiteral("--out") << work,
         {}, 1, QStringLiteral("--strict")},
        {"generate --check --strict: a warning", a({"generate", "--check", "--strict"}) << work + QStringLiteral("/hall.parameters"),
         {}, 1, QStringLiteral("--strict")},
        {"replay: no run file", a({"replay"}) << work + QStringLiteral("/missing.tqrun"), {}, 1, QStringLiteral("RUNFILE")},
        {"replay: a traces folder that cannot be made",
         a({"replay"}) << work + QStringLiteral("/missing.tqrun") << QStringLiteral("--traces") << blocker, {}, 1,
         QStringLiteral("--traces FOLDER")},
    };
}

} // namespace

// Every error exit of every command ends with one hint on stderr that names the option (or
// the step) that mends it.
TEST(CliErrorHints, EveryErrorExitEndsWithAHintNamingTheOption)
{
    CSimBoard board;
    ASSERT_TRUE(board.Open());
    const QString file = SaveDefaults(QStringLiteral("bench.parameters"));
    const QString port = board.DevicePath();
    const std::vector<HintRow> rows = hintRows(file, port);

    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        board.SetSilent(row.fault == kSilent);
        PartialImages::Mark(port, row.fault == kMarked);
        const CliRun run = RunCli(row.args);
        EXPECT_EQ(run.code, row.code) << run.err.toStdString();
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().startsWith(QStringLiteral("torquell-cli: hint: "))) << run.err.toStdString();
        EXPECT_TRUE(lines.last().contains(row.names)) << lines.last().toStdString();
        // One hint per failure, not one per line of complaint.
        EXPECT_EQ(run.err.count(QStringLiteral("torquell-cli: hint: ")), 1) << run.err.toStdString();
    }
    board.SetSilent(false);
    PartialImages::Mark(port, false);
}
