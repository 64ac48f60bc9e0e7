/*
 * Starts the command-line program and the desktop tool with no display and checks that --version
 * and --help still print their text and end with 0. The expected version line comes from the
 * Version functions built into the test itself, so the programs must stem from the same build.
 */
#include "platform/Version.h"

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
// The code stays -1 unless the program ended normally, so a crash or a timeout cannot pass for a
// 0.
struct ProgramRun {
    int code = -1;
    QString out;
};

// Runs a program of ours as it would run over a plain ssh session: no display at all.
ProgramRun runWithoutDisplay(const char* program, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The xcb platform needs a display to connect to. A program that set up its windows before
    // handling the option would fail here.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QString::fromLocal8Bit(program), args);
    ProgramRun run;
    // False also when the program could not be started or is still running after 60 s.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.code = process.exitCode();
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    }
    return run;
}
} // namespace

TEST(Version, BothProgramsNameTheirVersionAndCommitWithoutADisplay)
{
    // The commit is a short hash (with "-dirty" for uncommitted changes), or "unknown" outside git.
    const QRegularExpression commit(QStringLiteral("^([0-9a-f]{7,40}(-dirty)?|unknown)$"));
    EXPECT_TRUE(commit.match(Version::Commit()).hasMatch()) << Version::Commit().toStdString();
    // Only the beginning is fixed: "1.4" and "1.4.2" both match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+")).match(Version::Number()).hasMatch());

    for (const auto& [program, name] : {std::pair{TORQUELL_CLI, "torquell-cli"}, std::pair{TORQUELL_APP, "torquell"}}) {
        SCOPED_TRACE(name);
        const ProgramRun run = runWithoutDisplay(program, {QStringLiteral("--version")});
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, Version::Line(QLatin1String(name)) + QLatin1Char('\n'));
    }
}

TEST(Version, DesktopToolExplainsItsOptionsWithoutADisplay)
{
    const ProgramRun run = runWithoutDisplay(TORQUELL_APP, {QStringLiteral("--help")});
    EXPECT_EQ(run.code, 0);
    for (const char* text : {"--version", "--desktop", "$XDG_STATE_HOME/torquell", "rs232.txt"})
        EXPECT_TRUE(run.out.contains(QLatin1String(text))) << text << "\n" << run.out.toStdString();
}
