#include "app/BLDCSheet.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {
// Set for the run of this test program that plays the small screen.
constexpr char kSmallScreenChild[] = "TORQUELL_SMALL_SCREEN_CHILD";

// The same test program again, on an offscreen screen of the given size and scale.
void RunOnScreen(const char* filter, int width, int height, const char* scale)
{
    const QString screens = WorkPath(QStringLiteral("screens-%1x%2.json").arg(width).arg(height));
    QFile file(screens);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2,)"
                              R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
    env.insert(QLatin1String(kSmallScreenChild), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the small-screen run did not end";
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
}
} // namespace

// A 1366 x 768 laptop screen at 125 %: the sheet does not fit and scrolls; every control keeps
// its place on it, and OK and Cancel can be scrolled to and clicked where they show. The test
// runs itself again in a program of its own, whose screen that is.
TEST(SmallScreen, SheetScrollsOnA1366x768ScreenAt125Percent)
{
    if (!qEnvironmentVariableIsSet(kSmallScreenChild)) {
        RunOnScreen("SmallScreen.SheetScrollsOnA1366x768ScreenAt125Percent", 1366, 768, "1.25");
        return;
    }
    TestEnv::PointComPortsNowhere();
    CBLDCParameters set;
    set.Load(QString());

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect room = screen->availableGeometry();
    EXPECT_EQ(room.size(), QSize(1093, 614)); // 1366 x 768 device pixels at 1.25

    CBLDCSheet sheet(set);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::qWait(50);
    const QSize inner = sheet.SheetSize();
    ASSERT_GT(inner.height(), room.height()) << "the sheet would fit: nothing to test";

    // The whole window, frame and all, lies on the screen.
    EXPECT_TRUE(room.contains(sheet.frameGeometry())) << "frame " << sheet.frameGeometry().x() << ","
                                                      << sheet.frameGeometry().y() << " "
                                                      << sheet.frameGeometry().width() << "x"
                                                      << sheet.frameGeometry().height();
    QScrollArea* scroll = sheet.ScrollArea();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << "the width fits";

    // Every control at its place on the sheet.
    EXPECT_EQ(sheet.Button(CBLDCSheet::ID_LOAD)->geometry(), QRect(inner.width() + 5, 30, 85, 23));
    EXPECT_EQ(sheet.Button(CBLDCSheet::ID_ABOUT)->geometry(), QRect(inner.width() + 5, 345, 85, 23));
    EXPECT_EQ(sheet.CancelButton()->geometry().bottom() + 1 + sheet.Tabs()->geometry().top(), inner.height());
    SaveScreenshot(&sheet, QStringLiteral("small-screen-top.png"));

    // Scrolled to the end as a user would: OK and Cancel show whole, and a click where OK shows
    // on screen closes the sheet with OK.
    bar->setValue(bar->maximum());
    QTest::qWait(50);
    for (QPushButton* button : {sheet.OkButton(), sheet.CancelButton()}) {
        const QRect shown(button->mapTo(&sheet, QPoint(0, 0)), button->size());
        EXPECT_TRUE(scroll->viewport()->geometry().contains(shown)) << button->text().toStdString();
        EXPECT_TRUE(room.contains(QRect(sheet.mapToGlobal(shown.topLeft()), shown.size())));
    }
    SaveScreenshot(&sheet, QStringLiteral("small-screen-bottom.png"));
    screen->grabWindow(0).save(QDir(TestEnv::ScreenshotDir()).filePath(QStringLiteral("small-screen-desktop.png")));

    const QPoint ok = sheet.OkButton()->mapTo(&sheet, sheet.OkButton()->rect().center());
    QTest::mouseClick(sheet.windowHandle(), Qt::LeftButton, Qt::NoModifier, ok);
    EXPECT_TRUE(WaitFor([&sheet] { return !sheet.isVisible(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}
