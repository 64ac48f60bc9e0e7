#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <utility>

// A private home, profile and working folder for a whole benchmark program, so that Save's
// "Last Filename" and the sheet's traces never reach the user's own. Made before anything
// reads the profile; removed when the program ends.
inline const QTemporaryDir& BenchFolder()
{
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir;
        if (!made->isValid())
            std::abort();
        qputenv("HOME", QFile::encodeName(made->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(made->filePath(QStringLiteral("config"))));
        QDir::setCurrent(made->path());
        std::atexit([] { delete &BenchFolder(); });
        return made;
    }();
    return *dir;
}

inline QString BenchPath(const char* name)
{
    return BenchFolder().filePath(QLatin1String(name));
}

// A guarded benchmark times its operation against a reference operation in the same
// iteration, so that the ratio stays put however fast the machine is. The ratio of the two
// fastest times is reported as the user counter "ratio", which scripts/bench-guard.sh holds to
// bench/bounds.txt: on a busy machine an operation is only ever slowed down, so the fastest
// run of each is the one least disturbed. The iteration time is the measured operation's
// (register the benchmark with UseManualTime).
class CBenchRatio final {
public:
    explicit CBenchRatio(benchmark::State& state)
        : m_state(state)
    {
    }
    CBenchRatio(const CBenchRatio&) = delete;
    CBenchRatio& operator=(const CBenchRatio&) = delete;

    ~CBenchRatio()
    {
        if (m_reference > 0.0 && m_measured > 0.0) {
            m_state.counters["ratio"] = m_measured / m_reference;
            m_state.counters["reference_us"] = m_reference * 1e6;
            m_state.counters["fastest_us"] = m_measured * 1e6;
        }
    }

    template <typename Operation>
    void Reference(Operation&& operation)
    {
        Keep(m_reference, Time(std::forward<Operation>(operation)));
    }

    template <typename Operation>
    void Measured(Operation&& operation)
    {
        const double seconds = Time(std::forward<Operation>(operation));
        Keep(m_measured, seconds);
        m_state.SetIterationTime(seconds);
    }

private:
    template <typename Operation>
    static double Time(Operation&& operation)
    {
        const auto start = std::chrono::steady_clock::now();
        operation();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    static void Keep(double& fastest, double seconds)
    {
        if (fastest == 0.0 || seconds < fastest)
            fastest = seconds;
    }

    benchmark::State& m_state;
    double m_reference = 0.0; // the fastest of each, in seconds
    double m_measured = 0.0;
};

// The benchmarks' own command line, then every benchmark it selects.
inline int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
