#include "app/AboutDlg.h"
#include "app/BLDCSheet.h"
#include "app/FoldersDialog.h"
#include "download/ui/DownloadDialog.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"
#include "record/ui/LinkMonitorWindow.h"
#include "serial/ui/PortsDialog.h"

#include "app/GuiDriver.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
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

#include <functional>
#include <memory>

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

// A 1366 x 768 laptop screen at 100, 125, 150 and 200 %: the sheet shows whole where it fits and
// scrolls where it does not; either way the whole window lies on the screen, every control keeps
// its place on the sheet, and OK and Cancel are in view and can be clicked without scrolling.
// The test runs itself again in a program of its own for each scale, whose screen that is.
TEST(SmallScreen, SheetFitsOrScrollsWithOkAndCancelInViewAtEveryScale)
{
    if (!qEnvironmentVariableIsSet(kSmallScreenChild)) {
        for (const char* scale : {"1", "1.25", "1.5", "2"}) {
            SCOPED_TRACE(scale);
            RunOnScreen("SmallScreen.SheetFitsOrScrollsWithOkAndCancelInViewAtEveryScale", 1366, 768, scale);
        }
        return;
    }
    TestEnv::PointComPortsNowhere();
    CBLDCParameters set;
    set.Load(QString());
    set.m_bModified = false;

    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect room = screen->availableGeometry();
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    EXPECT_EQ(room.width(), qRound(1366 / scale));
    const QString percent = QString::number(qRound(scale * 100));

    CBLDCSheet sheet(set);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::qWait(50);
    const QSize inner = sheet.SheetSize();

    // The whole window, frame and all, lies on the screen.
    EXPECT_TRUE(room.contains(sheet.frameGeometry())) << "frame " << sheet.frameGeometry().x() << ","
                                                      << sheet.frameGeometry().y() << " "
                                                      << sheet.frameGeometry().width() << "x"
                                                      << sheet.frameGeometry().height();
    // Every control of the column at its place on the sheet.
    EXPECT_EQ(sheet.Button(CBLDCSheet::ID_LOAD)->geometry(), QRect(inner.width() + 5, 30, 85, 23));
    EXPECT_EQ(sheet.Button(CBLDCSheet::ID_ABOUT)->geometry(), QRect(inner.width() + 5, 345, 85, 23));

    QScrollArea* scroll = sheet.ScrollArea();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    const bool scrolls = inner.height() > room.height();
    EXPECT_EQ(bar->isVisible(), scrolls);
    // OK and Cancel whole on screen, over nothing of the scrolled pages, wherever the pages are
    // scrolled to.
    const auto inView = [&](const char* where) {
        SCOPED_TRACE(where);
        for (QPushButton* button : {sheet.OkButton(), sheet.CancelButton(), sheet.FoldersButton(), sheet.TelemetryButton()}) {
            EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
            const QRect shown(button->mapTo(&sheet, QPoint(0, 0)), button->size());
            EXPECT_TRUE(sheet.rect().contains(shown)) << button->text().toStdString();
            EXPECT_TRUE(room.contains(QRect(sheet.mapToGlobal(shown.topLeft()), shown.size())));
            if (scrolls) {
                EXPECT_FALSE(scroll->geometry().intersects(shown)) << button->text().toStdString();
            }
        }
    };
    inView("at the top");
    SaveScreenshot(&sheet, QStringLiteral("small-screen-%1-top.png").arg(percent));
    bar->setValue(bar->maximum());
    QTest::qWait(50);
    inView("scrolled to the end");
    SaveScreenshot(&sheet, QStringLiteral("small-screen-%1-bottom.png").arg(percent));
    screen->grabWindow(0).save(
        QDir(TestEnv::ScreenshotDir()).filePath(QStringLiteral("small-screen-%1-desktop.png").arg(percent)));

    const QPoint ok = sheet.OkButton()->mapTo(&sheet, sheet.OkButton()->rect().center());
    QTest::mouseClick(sheet.windowHandle(), Qt::LeftButton, Qt::NoModifier, ok);
    EXPECT_TRUE(WaitFor([&sheet] { return !sheet.isVisible(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// The link monitor on the same laptop screen: it opens where it covers none of the sheet's
// commands (the column with Start and Reset), lies on the screen, and keeps its size however
// long its status line grows (a recording with a long name); the line is shortened, whole in
// its tooltip.
TEST(SmallScreen, TheLinkMonitorOpensClearOfTheSheetsCommandsAndKeepsItsSize)
{
    if (!qEnvironmentVariableIsSet(kSmallScreenChild)) {
        RunOnScreen("SmallScreen.TheLinkMonitorOpensClearOfTheSheetsCommandsAndKeepsItsSize", 1366, 768, "1");
        return;
    }
    TestEnv::PointComPortsNowhere();
    CBLDCParameters set;
    set.Load(QString());
    set.m_bModified = false;
    CBLDCSheet sheet(set);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.OnLinkMonitor();
    CLinkMonitorWindow* monitor = sheet.LinkMonitor();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(monitor));
    QTest::qWait(50);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = monitor->frameGeometry();
    EXPECT_TRUE(room.contains(placed));
    for (const int id : {CBLDCSheet::ID_RESET, CBLDCSheet::ID_START, CBLDCSheet::ID_LOAD, CBLDCSheet::ID_RELOAD_FIRMWARE}) {
        QPushButton* button = sheet.Button(id);
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_FALSE(placed.intersects(global)) << button->text().toStdString();
    }
    const QSize size = monitor->size();
    const QString name = WorkPath(QStringLiteral("a-recording-of-the-bench-motor-with-a-name-long-enough-to-fill-the-line.run"));
    ASSERT_TRUE(monitor->StartRecording(name));
    QTest::qWait(50);
    EXPECT_EQ(monitor->size(), size);
    EXPECT_TRUE(monitor->m_statusText.contains(QFileInfo(name).fileName()));
    EXPECT_EQ(monitor->m_status->toolTip(), monitor->m_statusText);
    EXPECT_LE(monitor->m_status->fontMetrics().horizontalAdvance(monitor->m_status->text()), monitor->m_status->width());
    QTest::qWait(50);
    QGuiApplication::primaryScreen()->grabWindow(0).save(
        QDir(TestEnv::ScreenshotDir()).filePath(QStringLiteral("small-screen-monitor-desktop.png")));
    monitor->StopRecording();
    sheet.reject();
}

// The program's dialogs on the same laptop screen at 100, 150 and 200 %: each lies whole on the
// screen, its buttons in view.
TEST(SmallScreen, EveryDialogFitsAtEveryScale)
{
    if (!qEnvironmentVariableIsSet(kSmallScreenChild)) {
        for (const char* scale : {"1", "1.5", "2"}) {
            SCOPED_TRACE(scale);
            RunOnScreen("SmallScreen.EveryDialogFitsAtEveryScale", 1366, 768, scale);
        }
        return;
    }
    TestEnv::PointComPortsNowhere();
    CBLDCParameters set;
    set.Load(QString());
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QString percent = QString::number(qRound(qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() * 100));
    CDownloadThread::Settings download;
    const char* const lines[] = {":00000001FF"};
    download.image = CFirmwareImage::FromLines(lines);
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"about", [] { return std::make_unique<CAboutDlg>(); }},
        {"folders", [&set] { return std::make_unique<CFoldersDialog>(set); }},
        {"ports", [] { return std::make_unique<CPortsDialog>(); }},
        {"download", [&download] { return std::make_unique<CDownloadDialog>(download); }},
    };
    for (const auto& row : dialogs) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QDialog> dialog = row.make();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        QTest::qWait(20);
        EXPECT_LE(dialog->frameGeometry().width(), room.width());
        EXPECT_LE(dialog->frameGeometry().height(), room.height());
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (!button->isVisible())
                continue;
            const QRect shown(button->mapTo(dialog.get(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(dialog->rect().contains(shown)) << button->text().toStdString();
        }
        SaveScreenshot(dialog.get(), QStringLiteral("small-screen-%1-%2.png").arg(percent, QLatin1String(row.name)));
        dialog->hide();
    }
}
