#include "platform/Profile.h"
#include "serial/MSComm.h"
#include "serial/PortError.h"

#include "boardsim/SimBoard.h"
#include "support/CliRun.h"
#include "support/FedDevices.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSerialPort>

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString openError(const std::function<void(CMSComm&)>& choose)
{
    CMSComm comm;
    choose(comm);
    try {
        comm.SetPortOpen(true);
    } catch (const CPortError& error) {
        return error.Text();
    }
    return QStringLiteral("<opened>");
}

QString ownProcessName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

constexpr uid_t kNobody = 65534;

// torquell-cli stop on a device, as the unprivileged user when asked (the test runs as root).
CliRun stopAs(const QString& device, bool unprivileged)
{
    QProcess process;
    process.setWorkingDirectory(unprivileged ? QStringLiteral("/") : TestEnv::WorkDir());
    if (unprivileged)
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        });
    process.start(QStringLiteral(TORQUELL_CLI), {QStringLiteral("stop"), QStringLiteral("--port"), device});
    return FinishCli(process);
}

} // namespace

// Each way a port fails to open says why and what to do, in the tool's message and on the
// command line's stderr alike.
TEST(PortErrors, EachCauseSaysWhatToDo)
{
    CFedDevices fed;
    fed.Add(QStringLiteral("/dev/ttyUSB7"), QStringLiteral("FT232R USB UART"));

    CSimBoard denied;
    ASSERT_TRUE(denied.Open());
    CSimBoard held;
    ASSERT_TRUE(held.Open());
    QSerialPort holder(held.DevicePath());
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();

    const bool root = ::geteuid() == 0;
    if (!root) { // an unprivileged run: a device node nobody may open
        ASSERT_EQ(::chmod(QFile::encodeName(denied.DevicePath()).constData(), 0), 0);
    }

    const QString file = TestEnv::WorkDir() + QStringLiteral("/plain-file");
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString missing = TestEnv::WorkDir() + QStringLiteral("/ttyUSB9");
    const QString inUse = QStringLiteral("it is in use by another program (%1, process %2).\nClose it there, or pick another port.")
                              .arg(ownProcessName())
                              .arg(QCoreApplication::applicationPid());

    const struct {
        const char* what;
        QString device;
        QString cause;     // after "Cannot open DEVICE: "
        QString inProcess; // the tool's own text adds the devices present where the CLI's may differ
        bool unprivileged;
    } rows[] = {
        {"permission denied", denied.DevicePath(),
         QStringLiteral("permission denied.\nSerial ports are for members of the group dialout: join it with "
                        "\"sudo usermod -a -G dialout $USER\", then log out and in again."),
         QString(), root},
        {"held by another program", held.DevicePath(), inUse, QString(), false},
        {"not a serial device", QStringLiteral("/dev/null"),
         QStringLiteral("it is not a serial device.\nName a serial port such as /dev/ttyUSB0, /dev/ttyACM0 or /dev/ttyS0."),
         QString(), false},
        {"a plain file", file,
         QStringLiteral("it is not a serial device.\nName a serial port such as /dev/ttyUSB0, /dev/ttyACM0 or /dev/ttyS0."),
         QString(), false},
        {"no such device", missing, QStringLiteral("the device is not there (unplugged?).\n"),
         QStringLiteral("Serial devices present: /dev/ttyUSB7 (FT232R USB UART)."), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString head = QStringLiteral("Cannot open %1: ").arg(row.device);
        if (!row.unprivileged) {
            const QString text = openError([&](CMSComm& comm) { comm.SetDevice(row.device); });
            EXPECT_EQ(text, head + row.cause + row.inProcess);
        }
        const CliRun run = stopAs(row.device, row.unprivileged);
        EXPECT_EQ(run.code, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("torquell-cli: error: ") + head + row.cause)) << run.err.toStdString();
    }
    // What the board behind the refused ports received: nothing.
    EXPECT_EQ(denied.ReceivedCount(), 0);
    EXPECT_EQ(held.ReceivedCount(), 0);
}

TEST(PortErrors, AMissingComPortNamesItsDeviceAndWhatIsPresent)
{
    CFedDevices fed;
    const QString missing = TestEnv::WorkDir() + QStringLiteral("/ttyACM4");
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), missing);

    EXPECT_EQ(openError([](CMSComm& comm) { comm.SetCommPort(2); }),
              QStringLiteral("Cannot open COM2 (%1): the device is not there (unplugged?).\nNo serial device is plugged in.")
                  .arg(missing));
    fed.Add(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"));
    fed.Add(QStringLiteral("/dev/ttyACM0"), QString());
    EXPECT_EQ(openError([](CMSComm& comm) { comm.SetCommPort(2); }),
              QStringLiteral("Cannot open COM2 (%1): the device is not there (unplugged?).\n"
                             "Serial devices present: /dev/ttyACM0, /dev/ttyUSB0 (FT232R USB UART).")
                  .arg(missing));
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM2"), QString());
}
