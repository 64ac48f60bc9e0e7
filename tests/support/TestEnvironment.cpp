/*
 * Gives a test process a temporary folder tree of its own and resets the shared state before each
 * test. Prepare builds the tree and sets the environment, which must happen before the application
 * object reads it. RunAll then registers a listener that empties the profile and the recorder and
 * moves to new folders at each test start. Message boxes go to a hook that records them and
 * answers at once.
 */
#include "support/TestEnvironment.h"

#include "link/TraceFailure.h"
#include "platform/Message.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Owns the whole tree on disk: resetting it deletes the folders, and it is null until Prepare has
// run.
std::unique_ptr<QTemporaryDir> g_root;
// Stays the same for the whole process, unlike the home and working folders, so its contents are
// removed at each test start.
QString g_runtime;
QString g_home;
QString g_work;
int g_tests = 0;

int recordMessage(const QString& text, const QString& caption, unsigned type)
{
    CMessageRecorder& recorder = TestEnv::Messages();
    recorder.messages.push_back({text, caption, type});
    if (!recorder.answers.empty()) {
        const int answer = recorder.answers.front();
        recorder.answers.pop_front();
        return answer;
    }
    // Only the low four bits select the buttons, so an OK box is recognised whatever higher bits
    // are set.
    return (type & 0x0f) == Msg::Ok ? int(Msg::IdOk) : int(Msg::IdCancel);
}

// Whatever ran before, a test starts from what a fresh process would give it.
class CFreshStart final : public testing::EmptyTestEventListener {
public:
    CFreshStart(std::function<void()> eachTest, std::function<void()> afterTest)
        : m_eachTest(std::move(eachTest))
        , m_afterTest(std::move(afterTest))
    {
    }

    // Runs before the test's fixture is constructed, so fixture members already see the new
    // folders.
    void OnTestStart(const testing::TestInfo&) override
    {
        QSettings profile{QLatin1String(Profile::kOrganization), QLatin1String(Profile::kApplication)};
        profile.clear();
        // Writes the emptied profile out now, so that a program the test starts finds it empty
        // too.
        profile.sync();

        TestEnv::Messages().Clear();
        // Set again because a test may have installed a handler of its own.
        Msg::SetHandler(recordMessage);
        Paths::SetTraceFolder(QString()); // traces into the working folder
        TraceFailure::Rearm();

        // A new number per start (test-1, test-2) means that files an earlier test left behind
        // never show up here.
        const QString folder = g_root->filePath(QStringLiteral("test-%1").arg(++g_tests));
        g_home = folder + QStringLiteral("/home");
        g_work = folder + QStringLiteral("/work");
        QDir().mkpath(g_home);
        QDir().mkpath(g_work);
        qputenv("HOME", QFile::encodeName(g_home));
        QDir::setCurrent(g_work);
        // No simulated board announced by an earlier test.
        QDir(g_runtime + QStringLiteral("/torquell")).removeRecursively();

        // Comes last, so that the hook finds the new folders and the empty profile in place.
        if (m_eachTest)
            m_eachTest();
    }

    // Runs once the fixture has been destroyed.
    void OnTestEnd(const testing::TestInfo&) override
    {
        if (m_afterTest)
            m_afterTest();
    }

private:
    std::function<void()> m_eachTest;
    std::function<void()> m_afterTest;
};
} // namespace

namespace TestEnv {

void PointComPortsNowhere()
{
    // These entries live in the profile, which is emptied at each test start, so a test needing
    // them must have them written after that.
    for (int n = 1; n <= 4; ++n)
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), QStringLiteral("/nonexistent/ttyCOM%1").arg(n));
}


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

bool Prepare(int& argc, char** argv)
{
    // Removes gtest's own options from the arguments before the application object sees them.
    testing::InitGoogleTest(&argc, argv);
    // Never touch the user's profile, home or current folder.
    g_root = std::make_unique<QTemporaryDir>();
    if (!g_root->isValid())
        return false;
    const QString config = g_root->filePath(QStringLiteral("config"));
    g_runtime = g_root->filePath(QStringLiteral("runtime"));
    g_home = g_root->filePath(QStringLiteral("home"));
    g_work = g_root->filePath(QStringLiteral("work"));
    QDir().mkpath(config);
    // A runtime folder has to be accessible to its owner alone, or Qt complains about its
    // permissions.
    QDir().mkdir(g_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(g_home);
    QDir().mkpath(g_work);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // The simulated boards announced here are the tests' own, never those the user runs.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(g_runtime));
    qputenv("HOME", QFile::encodeName(g_home));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's own screen is 800 x 600, smaller than the sheet: the tests get a
    // common desktop screen, where the sheet shows whole (the small-screen tests make their own).
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        // Reached only for the plain name: another platform, or an offscreen setting with its own
        // options, is left as the user gave it.
        const QString screens = g_root->filePath(QStringLiteral("screens.json"));
        QFile file(screens);
        if (file.open(QIODevice::WriteOnly))
            file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        file.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    }
    QDir::setCurrent(g_work);
    return true;
}

int RunAll(std::function<void()> eachTest, std::function<void()> afterTest)
{
    QCoreApplication::setOrganizationName(QLatin1String(Profile::kOrganization));
    QCoreApplication::setApplicationName(QLatin1String(Profile::kApplication));
    // Also covers suite-level set-up, which runs before the first test start.
    Msg::SetHandler(recordMessage);
    // gtest takes ownership of the listener and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new CFreshStart(std::move(eachTest), std::move(afterTest)));
    const int result = RUN_ALL_TESTS();
    // Out of the folder before it goes.
    QDir::setCurrent(QDir::tempPath());
    g_root.reset();
    return result;
}

} // namespace TestEnv
