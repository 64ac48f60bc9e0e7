#include "telemetry/RecordedRun.h"
#include "telemetry/TelemetryTrace.h"

#include "SyntheticRun.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kSecond = 1000000;

QString workFile(const char* name)
{
    return TestEnv::WorkDir() + QLatin1Char('/') + QLatin1String(name);
}

QStringList labels(const CTelemetryTrace& trace)
{
    QStringList out;
    for (const CTelemetryTrace::Status& s : trace.Statuses())
        out << CTelemetryTrace::StatusLabel(s.status, s.state);
    return out;
}

} // namespace

// Ten minutes are kept, whatever came before; a status repeated is no change; the status in
// force when the oldest point kept came stays, for its band.
TEST(TelemetryTrace, KeepsTheLastMinutesAndTheStatusInForce)
{
    CTelemetryTrace trace;
    trace.AddStatus(0, 1, 3);
    trace.AddStatus(kSecond, 1, 3);
    for (qint64 s = 0; s <= 20 * 60; ++s)
        trace.AddSpeed(s * kSecond, float(s));
    EXPECT_EQ(trace.Statuses().size(), 1u);
    ASSERT_FALSE(trace.Speed().empty());
    EXPECT_EQ(trace.Speed().front().us, 10 * 60 * kSecond);
    EXPECT_EQ(trace.Speed().back().us, 20 * 60 * kSecond);
    EXPECT_EQ(trace.StatusAt(15 * 60 * kSecond)->state, 3);

    trace.SetKeep(60 * kSecond);
    EXPECT_EQ(trace.Speed().size(), 61u);
    EXPECT_EQ(*trace.SpeedAt(19 * 60 * kSecond + kSecond / 2), float(19 * 60));
    EXPECT_FALSE(trace.SpeedAt(0).has_value()) << "before the oldest point kept";

    // A board that floods: the count is bounded too.
    CTelemetryTrace flood;
    for (size_t i = 0; i < CTelemetryTrace::kMaxPoints + 10; ++i)
        flood.AddDuty(qint64(i), 50);
    EXPECT_EQ(flood.Duty().size(), CTelemetryTrace::kMaxPoints);
}

// Time 0 is the last Start; aligned at Locked, the first lock after it; without either, the
// first record.
TEST(TelemetryTrace, TimeZeroIsTheStartOrTheFirstLockAfterIt)
{
    CTelemetryTrace trace;
    trace.AddStatus(1 * kSecond, 1, 3); // locked before the Start: another run
    trace.AddSpeed(2 * kSecond, 100);
    EXPECT_EQ(trace.OriginUs(), 1 * kSecond);
    EXPECT_EQ(trace.OriginUs(CTelemetryTrace::Align::Locked), 1 * kSecond);
    trace.MarkStart(5 * kSecond);
    trace.AddStatus(6 * kSecond, 1, 1);
    EXPECT_EQ(trace.OriginUs(CTelemetryTrace::Align::Locked), 5 * kSecond) << "not locked since the Start";
    trace.AddStatus(7 * kSecond, 1, 4);
    EXPECT_EQ(trace.OriginUs(), 5 * kSecond);
    EXPECT_EQ(trace.OriginUs(CTelemetryTrace::Align::Locked), 7 * kSecond);
    EXPECT_EQ(labels(trace), (QStringList{QStringLiteral("Locked"), QStringLiteral("Positioning"), QStringLiteral("Locked")}));
}

// A run file decoded as a replay decodes it, on its recorded time: the Start the tool sent,
// the statuses in the order the board sent them, the speeds and duty cycles.
TEST(RecordedRun, DecodesARunFileOnItsRecordedTime)
{
    const QString path = workFile("made.tqrun");
    SyntheticRun made;
    ASSERT_TRUE(made.WriteTo(path));
    RecordedRun run;
    QString error;
    ASSERT_TRUE(RecordedRun::Read(path, run, &error)) << error.toStdString();
    EXPECT_EQ(run.name, QStringLiteral("made.tqrun"));
    EXPECT_TRUE(run.date.isValid());
    EXPECT_TRUE(run.Legend().startsWith(QStringLiteral("made.tqrun, "))) << run.Legend().toStdString();
    EXPECT_EQ(run.durationUs, qint64(10.1 * kSecond));

    const CTelemetryTrace& trace = run.trace;
    EXPECT_EQ(trace.StartUs(), qint64(0.5 * kSecond));
    EXPECT_EQ(trace.LockedUs(), qint64(2.0 * kSecond));
    EXPECT_EQ(labels(trace), (QStringList{QStringLiteral("Stopped, User Stop"), QStringLiteral("Positioning"),
                                          QStringLiteral("Accelerating"), QStringLiteral("Locked"),
                                          QStringLiteral("Stopped, User Stop")}));
    ASSERT_EQ(trace.Speed().size(), 79u);
    EXPECT_EQ(trace.Speed().front().us, qint64(2.1 * kSecond));
    EXPECT_NEAR(trace.Speed().front().value, 1464.84, 0.01);
    EXPECT_NEAR(trace.Duty().back().value, 50.0, 0.05);

    // The rows of a range, on the run's time since Start.
    const QByteArray rows = trace.CsvRows(QStringLiteral("made, 1"), trace.OriginUs(), qint64(1.9 * kSecond), qint64(2.15 * kSecond));
    EXPECT_EQ(rows.toStdString(), "\"made, 1\",1.500000,,,Locked\n"
                    "\"made, 1\",1.600000,1464.8438,,\n"
                    "\"made, 1\",1.610000,,50,\n");
}

TEST(RecordedRun, AFileThatIsNoRunFileIsRefusedWithWhy)
{
    const QString path = workFile("other.tqrun");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("something else\n");
    file.close();
    RecordedRun run;
    QString error;
    EXPECT_FALSE(RecordedRun::Read(path, run, &error));
    EXPECT_TRUE(error.startsWith(path)) << error.toStdString();
    EXPECT_FALSE(RecordedRun::Read(workFile("missing.tqrun"), run, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot read"))) << error.toStdString();
}

// The file is read as the run is decoded, yet the verdicts are those of a file read whole: a
// run cut short (no "end" line) shows what came before it; a wrong line anywhere refuses the
// file with its number, and the run asked for is left as it was.
TEST(RecordedRun, ARunCutShortShowsWhatCameAndAWrongLineFurtherOnIsRefused)
{
    const QByteArray whole = SyntheticRun().Content();
    const QList<QByteArray> lines = whole.split('\n');
    const qsizetype middle = lines.size() / 2;
    const auto firstLines = [&](qsizetype count) { return lines.mid(0, count).join('\n') + '\n'; };
    struct Case {
        const char* name;
        QByteArray content;
        QString error; // after "<path>: "; empty: accepted
    };
    const Case cases[] = {
        {"cut short", firstLines(middle), QString()},
        {"wrong bytes in the middle", firstLines(middle) + "rx 5.000000 ff1g\n" + lines.mid(middle).join('\n'),
         QStringLiteral("line %1: the bytes are not pairs of hex digits").arg(middle + 1)},
        {"wrong time before the end", whole.left(whole.lastIndexOf("end ")) + "end soon\n",
         QStringLiteral("line %1: \"soon\" is no time in seconds").arg(lines.size() - 1)},
        {"cut inside a line", firstLines(middle) + "rx 5.000000 ff1", QStringLiteral("line %1: the bytes are not pairs of hex digits").arg(middle + 1)},
    };
    const QString path = workFile("cut.tqrun");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        RecordedRun run;
        run.name = QStringLiteral("as it was");
        QString error;
        const bool read = RecordedRun::Read(path, run, &error);
        EXPECT_EQ(read, c.error.isEmpty()) << error.toStdString();
        if (read) {
            EXPECT_EQ(run.name, QStringLiteral("cut.tqrun"));
            EXPECT_FALSE(run.trace.Speed().empty());
            EXPECT_LT(run.trace.Speed().back().us, qint64(6 * kSecond)) << "what came before the cut, no more";
        } else {
            EXPECT_EQ(error, path + QStringLiteral(": ") + c.error);
            EXPECT_EQ(run.name, QStringLiteral("as it was"));
            EXPECT_TRUE(run.trace.Speed().empty());
        }
    }
}

// A Motor Properties record on a real time axis: the step times summed, from 0.
TEST(RecordedRun, ARecordedAccelerationRunsFromItsFirstStep)
{
    const RecordedRun run = RecordedRun::FromStepTimes({1000, 800, 600}, 10000000, 1, 2);
    EXPECT_EQ(run.name, QStringLiteral("acceleration 2"));
    ASSERT_EQ(run.trace.Speed().size(), 3u);
    EXPECT_EQ(run.trace.OriginUs(CTelemetryTrace::Align::Locked), 0);
    // 1000 counts of 128 ticks at 10 MHz: 12.8 ms.
    EXPECT_EQ(run.trace.Speed().front().us, 12800);
    EXPECT_EQ(run.durationUs, qint64((1000 + 800 + 600) * 128 / 10));
    EXPECT_GT(run.trace.Speed().back().value, run.trace.Speed().front().value);
}
