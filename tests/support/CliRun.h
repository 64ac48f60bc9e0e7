#pragma once

#include "support/TestEnvironment.h"

#include <QProcess>
#include <QStringList>

// One run of torquell-cli in the test's private home, profile and working folder.
struct CliRun {
    int code = -1; // -1: it did not end normally within a minute
    QString out;
    QString err;
};

// Waits (at most a minute) for a started command and takes what it said.
inline CliRun FinishCli(QProcess& process)
{
    CliRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.code = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

inline CliRun RunCli(const QStringList& args)
{
    QProcess process;
    process.setWorkingDirectory(TestEnv::WorkDir());
    process.start(QStringLiteral(TORQUELL_CLI), args);
    return FinishCli(process);
}
