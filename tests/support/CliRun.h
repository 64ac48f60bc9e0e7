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

// A table a command printed (the summary of a command on several ports), read as a person reads
// it: by its columns, whatever the lengths of the device names. The header is the line that
// starts with `firstHead`; rows follow up to an empty line or the end. Cells are parted by two
// or more spaces.
struct CliTable {
    QStringList heads;
    QList<QStringList> rows;
    // Every cell of every row starts where its header starts (words) or ends where it ends
    // (numbers), and every row has as many cells as the header.
    bool linedUp = false;

    // The row whose port or device is `name`; empty when there is none.
    QStringList Row(const QString& name) const
    {
        for (const QStringList& row : rows) {
            if (row.size() >= 2 && (row[0] == name || row[1] == name))
                return row;
        }
        return {};
    }
    // The cell of `row` under the header `head`; empty when there is none.
    QString Cell(const QStringList& row, const QString& head) const
    {
        const qsizetype column = heads.indexOf(head);
        return column >= 0 && column < row.size() ? row[column] : QString();
    }
};

inline CliTable ReadCliTable(const QString& out, const QString& firstHead = QStringLiteral("Port"))
{
    struct Cell {
        QString text;
        qsizetype start;
        qsizetype end;
    };
    const auto cells = [](const QString& line) {
        QList<Cell> found;
        qsizetype i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == QLatin1Char(' '))
                ++i;
            if (i >= line.size())
                break;
            const qsizetype start = i;
            // A single space belongs to the cell ("pass: 1652 rpm"); two end it.
            while (i < line.size() && !(line[i] == QLatin1Char(' ') && (i + 1 >= line.size() || line[i + 1] == QLatin1Char(' '))))
                ++i;
            found.append({line.mid(start, i - start), start, i});
        }
        return found;
    };
    CliTable table;
    const QStringList lines = QString(out).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    qsizetype at = 0;
    while (at < lines.size() && !lines[at].startsWith(firstHead + QLatin1Char(' ')))
        ++at;
    if (at >= lines.size())
        return table;
    const QList<Cell> heads = cells(lines[at]);
    for (const Cell& head : heads)
        table.heads << head.text;
    table.linedUp = true;
    for (++at; at < lines.size() && !lines[at].trimmed().isEmpty(); ++at) {
        const QList<Cell> row = cells(lines[at]);
        QStringList texts;
        for (const Cell& cell : row)
            texts << cell.text;
        table.rows << texts;
        if (row.size() != heads.size()) {
            table.linedUp = false;
            continue;
        }
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (row[c].start != heads[c].start && row[c].end != heads[c].end)
                table.linedUp = false;
        }
    }
    return table;
}
