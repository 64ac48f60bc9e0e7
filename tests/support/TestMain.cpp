#include "support/TestEnvironment.h"

#include "platform/Message.h"
#include "platform/Profile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
QString g_home;
QString g_work;

// Every test starts with no messages, an empty profile and empty home and working folders, the
// latter its current folder, also when a whole test program runs in one process. "test.txt"
// stays: the Main page's trace is opened at the first received byte and kept for the whole run.
class CFreshStart final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        QDir(g_home).removeRecursively();
        QDir().mkpath(g_home);
        const QDir work(g_work);
        for (const QFileInfo& entry : work.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.fileName() == QLatin1String("test.txt"))
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        TestEnv::Messages().Clear();
        QSettings(QLatin1String(Profile::kOrganization), QLatin1String(Profile::kApplication)).clear();
        QDir::setCurrent(g_work);
    }
};
} // namespace

namespace TestEnv {

CMessageRecorder& Messages()
{
    static CMessageRecorder recorder;
    return recorder;
}

QString HomeDir()
{
    return g_home;
}

QString WorkDir()
{
    return g_work;
}

QString ScreenshotDir()
{
    const QString dir = QStringLiteral(TORQUELL_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir;
}

} // namespace TestEnv

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // Never touch the user's profile, home or current folder.
    QTemporaryDir root;
    if (!root.isValid())
        return 3;
    g_home = root.filePath(QStringLiteral("home"));
    g_work = root.filePath(QStringLiteral("work"));
    const QString config = root.filePath(QStringLiteral("config"));
    QDir().mkpath(g_home);
    QDir().mkpath(g_work);
    QDir().mkpath(config);
    qputenv("HOME", QFile::encodeName(g_home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's own screen is 800 x 600, smaller than the sheet: the tests get a
    // common desktop screen, where the sheet shows whole (the small-screen tests make their own).
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString screens = root.filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    }
    QDir::setCurrent(g_work);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Aldrevo"));
    QCoreApplication::setApplicationName(QStringLiteral("Torquell"));

    Msg::SetHandler([](const QString& text, const QString& caption, unsigned type) {
        CMessageRecorder& recorder = TestEnv::Messages();
        recorder.messages.push_back({text, caption, type});
        if (!recorder.answers.empty()) {
            const int answer = recorder.answers.front();
            recorder.answers.pop_front();
            return answer;
        }
        return (type & 0x0f) == Msg::Ok ? int(Msg::IdOk) : int(Msg::IdCancel);
    });

    ::testing::UnitTest::GetInstance()->listeners().Append(new CFreshStart);
    return RUN_ALL_TESTS();
}
