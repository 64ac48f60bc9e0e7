#include "app/BLDCSheet.h"
#include "app/StartupMessages.h"
#include "boardsim/SimBoard.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include "app/GuiDriver.h"
#include "app/BLDCApp.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The program's start-up with no board: COM1 to COM4 point at devices that do not exist. The
// tests in this process start up on a parameter set of their own (CBLDCApp::Run); the
// program's own start-up runs as the built program.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestEnv::Messages().Clear();
        TestEnv::PointComPortsNowhere();
        Profile::WriteString(QString(), QStringLiteral("Last Filename"), QString());
    }

    // The built program, on the offscreen platform, in its own working folder; the profile is
    // this test's.
    static void StartProgram(QProcess& tool, const QString& folder, const QStringList& args = {},
                             const QString& stateHome = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!stateHome.isEmpty())
            env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tool.setProcessEnvironment(env);
        tool.setWorkingDirectory(folder);
        tool.start(QStringLiteral(TORQUELL_APP), args);
    }

    CBLDCParameters m_set;
    CGuiDriver m_driver;
};

struct SeenMessage {
    QString text;
    QString caption;
    bool sheetOnScreen = false;
};

} // namespace

TEST_F(StartupTest, PortErrorShowsOverTheSheetOnceItIsOnScreen)
{
    std::vector<SeenMessage> seen;
    Msg::Handler recorder = Msg::SetHandler([&seen](const QString& text, const QString& caption, unsigned type) {
        auto* sheet = qobject_cast<CBLDCSheet*>(QApplication::activeModalWidget());
        const bool onScreen = sheet && sheet->isVisible() && sheet->windowHandle() && sheet->windowHandle()->isExposed();
        if (onScreen && seen.empty())
            SaveScreenshot(sheet, QStringLiteral("startup-port-error.png"));
        seen.push_back({text, caption, onScreen});
        return (type & 0x0f) == Msg::Ok ? int(Msg::IdOk) : int(Msg::IdCancel);
    });

    bool sheetRan = false;
    m_driver.AnswerModal([&](QWidget* modal) {
        auto* sheet = qobject_cast<CBLDCSheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        sheetRan = true;
        EXPECT_TRUE(WaitFor([&seen] { return !seen.empty(); }));
        QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(CBLDCApp::Run(m_set), QDialog::Rejected);
    Msg::SetHandler(std::move(recorder));

    EXPECT_TRUE(sheetRan);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("Error"));
    EXPECT_TRUE(seen[0].text.startsWith(QStringLiteral("Cannot open COM1 (/nonexistent/ttyCOM1)"))) << seen[0].text.toStdString();
    EXPECT_TRUE(seen[0].sheetOnScreen);
}

// A question is never held back: only notices wait for the window.
TEST_F(StartupTest, NoticesWaitForTheWindowInTheirOrderAndQuestionsDoNot)
{
    std::vector<QString> order;
    Msg::Handler recorder = Msg::SetHandler([&order](const QString& text, const QString&, unsigned type) {
        order.push_back(text);
        return (type & 0x0f) == Msg::Ok ? int(Msg::IdOk) : int(Msg::IdYes);
    });
    {
        CStartupMessages held;
        QWidget window;
        held.ReleaseWhenShown(&window);
        EXPECT_EQ(Msg::Show(QStringLiteral("first"), QStringLiteral("Error"), Msg::Ok | Msg::IconError), Msg::IdOk);
        EXPECT_EQ(Msg::Show(QStringLiteral("asked"), QStringLiteral("Q"), Msg::YesNo), Msg::IdYes);
        Msg::Show(QStringLiteral("second"), QStringLiteral("Error"), Msg::Ok);
        EXPECT_EQ(order, std::vector<QString>{QStringLiteral("asked")});
        window.show();
        EXPECT_TRUE(WaitFor([&held] { return !held.IsHolding(); }));
        EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("asked"), QStringLiteral("first"), QStringLiteral("second")}));
        Msg::Show(QStringLiteral("after"), QStringLiteral("Error"), Msg::Ok);
        EXPECT_EQ(order.back(), QStringLiteral("after"));
    }
    // A window that never showed: what was held is shown when the holder goes.
    {
        CStartupMessages held;
        Msg::Show(QStringLiteral("unseen"), QStringLiteral("Error"), Msg::Ok);
    }
    EXPECT_EQ(order.back(), QStringLiteral("unseen"));
    Msg::SetHandler(std::move(recorder));
}

// Started from the desktop entry, the traces go to the user's state folder; from a terminal
// they stay in the folder it was started in. The real program, on the offscreen platform.
TEST_F(StartupTest, TracesGoToTheStateFolderFromTheDesktopEntryElseTheCurrentFolder)
{
    struct Case {
        const char* what;
        QStringList args;
        bool toStateFolder;
    };
    const Case cases[] = {
        {"from a terminal", {}, false},
        {"from the desktop entry", {QStringLiteral("--desktop")}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString run = WorkPath(QStringLiteral("started-in-%1").arg(++n));
        const QString stateHome = WorkPath(QStringLiteral("state-%1").arg(n));
        QDir(run).removeRecursively();
        QDir(stateHome).removeRecursively();
        QDir().mkpath(run);
        const QString stateFolder = stateHome + QStringLiteral("/torquell");
        const QString traces = c.toStateFolder ? stateFolder : run;
        const QString elsewhere = c.toStateFolder ? run : stateFolder;

        QProcess tool;
        StartProgram(tool, run, c.args, stateHome);
        ASSERT_TRUE(tool.waitForStarted());
        // The sheet opens "rs232.txt" and "debug.txt" as it is built.
        EXPECT_TRUE(WaitFor(
            [&] {
                return QFile::exists(traces + QStringLiteral("/rs232.txt"))
                    && QFile::exists(traces + QStringLiteral("/debug.txt"));
            },
            30000));
        // Its ports lead nowhere, so it holds none: ending it leaves nothing behind.
        tool.kill();
        tool.waitForFinished();
        EXPECT_FALSE(QFile::exists(elsewhere + QStringLiteral("/rs232.txt")));
        EXPECT_FALSE(QFile::exists(elsewhere + QStringLiteral("/debug.txt")));
    }
}

// The program loads the last file the profile names into the set its sheet works on: the port
// that file names is the one the link opens and greets.
TEST_F(StartupTest, TheProgramLoadsTheLastFileAndOpensThePortItNames)
{
    CSimBoard board;
    QString error;
    ASSERT_TRUE(board.Open(&error)) << error.toStdString();
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM3"), board.DevicePath());
    const QString file = WorkPath(QStringLiteral("on-com3.parameters"));
    {
        CBLDCParameters writer;
        writer.LoadContent(QByteArray());
        writer.m_nComPort = 3;
        writer.Save(file); // names it in the profile
    }
    ASSERT_EQ(Profile::GetString(QString(), QStringLiteral("Last Filename")), file);

    const QString run = WorkPath(QStringLiteral("started-on-com3"));
    QDir().mkpath(run);
    QProcess tool;
    StartProgram(tool, run);
    ASSERT_TRUE(tool.waitForStarted());
    const bool greeted = WaitFor(
        [&] {
            for (const CBoardFrame& frame : board.Frames())
                if (frame.type == 0x60) // the start-up message
                    return true;
            return false;
        },
        30000);
    tool.kill();
    tool.waitForFinished();
    EXPECT_TRUE(greeted) << "no start-up message on COM3";
}
