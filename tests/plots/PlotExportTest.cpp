#include "plots/PlotExport.h"

#include "support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

// The Motor Properties plot names its files after the parameter file ("motor.png"), the Main
// page's chart adds "-speed"; both fall back to "speed" in the current folder.
TEST(PlotExport, SuggestedNamesFollowTheParameterFileAndItsFolder)
{
    const QDir work(TestEnv::WorkDir());
    ASSERT_TRUE(work.mkpath(QStringLiteral("motors")));
    const QString file = work.filePath(QStringLiteral("motors/bench.motor.parameters"));
    const QString gone = work.filePath(QStringLiteral("removed/bench.parameters"));
    const QString current = QDir::current().path();
    const struct {
        const char* what;
        QString parameterFile;
        QString suffix;
        QString extension;
        QString expected;
    } rows[] = {
        {"beside the file", file, QString(), QStringLiteral("csv"), work.filePath(QStringLiteral("motors/bench.motor.csv"))},
        {"beside the file, with a suffix", file, QStringLiteral("-speed"), QStringLiteral("png"),
         work.filePath(QStringLiteral("motors/bench.motor-speed.png"))},
        {"no file", QString(), QStringLiteral("-speed"), QStringLiteral("png"), current + QStringLiteral("/speed.png")},
        {"the file's folder gone", gone, QStringLiteral("-speed"), QStringLiteral("csv"),
         current + QStringLiteral("/bench-speed.csv")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(PlotExport::SuggestedPath(row.parameterFile, row.suffix, QStringLiteral("speed"), row.extension),
                  row.expected);
    }
}
