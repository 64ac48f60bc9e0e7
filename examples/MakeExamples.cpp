// Writes the example parameter files with the program's own store, from the settings below, so
// that they are exactly in the file format of this build:
//
//   cmake --build build --target torquell-examples
//   build/packaging/torquell-examples examples            # writes them
//   build/packaging/torquell-examples --check examples    # compares (a test runs this)
//
// --check also loads each file and saves it again: what the tool reads, it writes back alike.
#include "params/BLDCParameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A sensorless run-up for the accelerating table: one step time per point, the speed rising
// evenly from one figure to the other (a step is a sixth of an electrical revolution).
void speedRamp(CBLDCParameters& p, double fromRpm, double toRpm)
{
    CAcceleratingRamp& ramp = p.m_acceleratingRamp;
    ramp.ResetTable();
    const int points = ramp.m_nNbPoints;
    for (int i = 0; i < points; ++i) {
        const double rpm = fromRpm + (toRpm - fromRpm) * i / std::max(points - 1, 1);
        const double seconds = 60.0 / (rpm * 6 * p.m_nPolePairs);
        ramp.m_table[size_t(i)] =
            uint16_t(std::lround(seconds * p.GetTimerClock() / CAcceleratingRamp::STEP_TIMER_DIVIDER));
    }
}

struct Example {
    const char* file;
    void (*settings)(CBLDCParameters& p);
};

const Example kExamples[] = {
    // Every setting at its default: a sensorless motor on the 10 MHz board.
    {"sensorless-default.parameters", [](CBLDCParameters&) {}},
    // Hall sensors, with record mode on to record acceleration runs; a four pole-pair motor.
    {"hall-sensors-record.parameters",
     [](CBLDCParameters& p) {
         p.m_nBldcMode = 0;
         p.m_bRecordMode = true;
         p.m_nPolePairs = 4;
     }},
    // The 10.667 MHz board with a two pole-pair sensorless motor, ready to run: its accelerating
    // table takes the motor from 200 to 2000 rpm.
    {"board-10.667MHz.parameters",
     [](CBLDCParameters& p) {
         p.m_strClock = QStringLiteral("10.667MHz");
         p.m_nPolePairs = 2;
         speedRamp(p, 200, 2000);
     }},
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const Example& example, const QString& path)
{
    CBLDCParameters set;
    set.LoadContent(QByteArray()); // the defaults
    example.settings(set);
    set.Save(path);
    return QFile::exists(path);
}

} // namespace

int main(int argc, char* argv[])
{
    // Save names its file in the profile: a private one, never the user's.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    QCoreApplication app(argc, argv);

    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: torquell-examples [--check] FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[argc - 1]));
    int failures = 0;
    for (const Example& example : kExamples) {
        const QString target = folder.filePath(QLatin1String(example.file));
        if (!check) {
            if (!write(example, target)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
                ++failures;
            }
            continue;
        }
        const QString fresh = scratch.filePath(QLatin1String(example.file));
        if (!write(example, fresh) || readAll(fresh) != readAll(target)) {
            std::fprintf(stderr, "%s is not what this build writes for its settings; run\n"
                                 "  build/packaging/torquell-examples examples\n", qPrintable(target));
            ++failures;
            continue;
        }
        const QString again = scratch.filePath(QStringLiteral("again.parameters"));
        CBLDCParameters set;
        set.Load(target);
        set.Save(again);
        if (readAll(again) != readAll(target)) {
            std::fprintf(stderr, "%s changes when loaded and saved again\n", qPrintable(target));
            ++failures;
        }
    }
    if (check && failures == 0)
        std::printf("%zu example files are current\n", std::size(kExamples));
    return failures == 0 ? 0 : 1;
}
