// torquell-screenshots: the desktop tool's pages as the README shows them, each taken from the
// real sheet on Qt's offscreen platform while a simulated board runs the motor. It runs in
// folders of its own (profile, home, traces), so it touches nothing of the user's.
//
//   torquell-screenshots OUTPUT_FOLDER
//
// writes torquell-main.png, torquell-system.png and torquell-motor.png there.

#include "app/BLDCSheet.h"
#include "boardsim/SimBoard.h"
#include "link/ui/MainPage.h"
#include "motor/ui/MotorPropertiesPage.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"
#include "res/Strings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

bool waitFor(const std::function<bool()>& condition, int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void pause(int msecs)
{
    waitFor([] { return false; }, msecs);
}

// The window with its title bar as a window manager draws one: the offscreen platform draws no
// frame of its own.
QImage withTitleBar(QWidget* window)
{
    const QPixmap content = window->grab();
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    // The "[*]" place as a window manager shows it: "*" while the window is modified.
    QString title = window->windowTitle();
    title.replace(QStringLiteral("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
    bar.text = title.isEmpty() ? Res::AppName() : title + QStringLiteral(" \u2014 ") + Res::AppName();
    bar.icon = window->windowIcon();
    bar.titleBarState = Qt::WindowActive;
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarCloseButton;
    bar.state |= QStyle::State_Active;
    const int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window);
    bar.rect = QRect(0, 0, content.width(), height);
    QImage image(content.width(), content.height() + height, QImage::Format_RGB32);
    image.fill(window->palette().window().color());
    QPainter painter(&image);
    window->style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, window);
    painter.drawPixmap(0, height, content);
    return image;
}

bool save(const QImage& image, const QString& folder, const char* name)
{
    const QString path = QDir(folder).filePath(QLatin1String(name));
    if (!image.save(path)) {
        std::fprintf(stderr, "torquell-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Private folders for the profile, the home, the runtime files and the traces, and a desktop
// screen for the offscreen platform (its own is smaller than the sheet).
bool prepare(const QTemporaryDir& root)
{
    if (!root.isValid())
        return false;
    for (const char* folder : {"config", "home", "runtime", "work"})
        QDir().mkdir(root.filePath(QLatin1String(folder)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
    QFile screens(root.filePath(QStringLiteral("screens.json")));
    if (!screens.open(QIODevice::WriteOnly))
        return false;
    screens.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                  R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    screens.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
    return QDir::setCurrent(root.filePath(QStringLiteral("work")));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: torquell-screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString output = QDir(QFile::decodeName(argv[1])).absolutePath();
    const QTemporaryDir root;
    if (!prepare(root)) {
        std::fprintf(stderr, "torquell-screenshots: cannot make its private folders\n");
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(Profile::kOrganization));
    QCoreApplication::setApplicationName(Res::AppName());

    // The simulated board on COM1; the other ports lead nowhere.
    CSimBoard board;
    QString error;
    if (!board.Open(&error)) {
        std::fprintf(stderr, "torquell-screenshots: %s\n", qPrintable(error));
        return 1;
    }
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), board.DevicePath());
    for (int n = 2; n <= 4; ++n)
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), QStringLiteral("/nonexistent/ttyCOM%1").arg(n));

    // The defaults with Hall sensors and record mode, so that the Motor Properties page shows a
    // recorded run beside its table; kept in a file, which the title names.
    CBLDCParameters set;
    set.LoadContent(QByteArray());
    set.m_nBldcMode = 0;
    set.m_bRecordMode = true;
    set.m_acceleratingRamp.m_nNbPoints = 40;
    set.m_acceleratingRamp.ResizeTable();
    const QString file = QDir(root.filePath(QStringLiteral("home"))).filePath(QStringLiteral("motor.parameters"));
    set.Save(file);
    set.Load(file);

    CBLDCSheet sheet(set);
    sheet.show();
    if (!waitFor([&] { return set.m_pComm != nullptr && !board.Frames().empty(); }, 10000)) {
        std::fprintf(stderr, "torquell-screenshots: the board did not hear the tool\n");
        return 1;
    }
    CBLDCMotorPropertiesPage* motor = sheet.m_pMotorPage;
    sheet.Tabs()->setCurrentWidget(motor); // the page takes the record when it has been shown
    sheet.Tabs()->setCurrentIndex(0);
    sheet.OnStart();
    // Running, a recorded run drawn, and a few seconds of the speed chart.
    if (!waitFor([&] { return set.m_nMotorStatus == 1 && motor->m_speedCurves.size() >= 2; }, 30000)) {
        std::fprintf(stderr, "torquell-screenshots: the motor did not run and record\n");
        sheet.OnReset();
        return 1;
    }
    pause(3000);

    bool written = true;
    const struct {
        int page;
        const char* name;
    } pages[] = {{0, "torquell-main.png"}, {1, "torquell-system.png"}, {2, "torquell-motor.png"}};
    for (const auto& page : pages) {
        sheet.Tabs()->setCurrentIndex(page.page);
        pause(200);
        written = save(withTitleBar(&sheet), output, page.name) && written;
    }

    // The motor is stopped before the sheet goes, and nothing is left to ask.
    sheet.OnReset();
    waitFor([&] { return set.m_nMotorStatus == 0; }, 5000);
    set.m_nMotorStatus = 0;
    set.m_bModified = false;
    sheet.done(QDialog::Rejected);
    return written ? 0 : 1;
}
