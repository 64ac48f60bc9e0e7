#include "boardsim/SimBoard.h"
#include "cli/Commands.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "serial/SerialDevices.h"

#include "support/FedDevices.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What a command prints on stdout, run in this process (where the test's device catalogue is
// installed: a pseudo-terminal has no USB identity for the system to list).
QString stdoutOf(const std::function<void()>& run)
{
    const QString path = TestEnv::WorkDir() + QStringLiteral("/stdout.txt");
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    run();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    QFile out(path);
    return out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()) : QString();
}

QString rowOf(const QString& out, const QString& start)
{
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.simplified().startsWith(start + QLatin1Char(' ')))
            return line.simplified();
    return QString();
}

} // namespace

TEST(StableNames, OnlyLinksThatLeadToADeviceCount)
{
    const QString folder = TestEnv::WorkDir() + QStringLiteral("/by-id");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString tty = TestEnv::WorkDir() + QStringLiteral("/ttyUSB3");
    QFile device(tty);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.close();
    ASSERT_TRUE(QFile::link(tty, folder + QStringLiteral("/usb-Bench_Adapter_A1-if00-port0")));
    ASSERT_TRUE(QFile::link(TestEnv::WorkDir() + QStringLiteral("/gone"), folder + QStringLiteral("/usb-Gone-if00-port0")));
    QFile plain(folder + QStringLiteral("/not-a-link"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QList<QPair<QString, QString>> names = SerialDevices::StableNamesIn(folder);
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].first, folder + QStringLiteral("/usb-Bench_Adapter_A1-if00-port0"));
    EXPECT_EQ(names[0].second, QFileInfo(tty).canonicalFilePath());
    EXPECT_TRUE(SerialDevices::StableNamesIn(TestEnv::WorkDir() + QStringLiteral("/none")).isEmpty());
}

// An adapter on a stable name lists it with its vendor, product and serial number; a COM port
// set to it follows the adapter to the tty of the next plug-in.
TEST(StableNames, PortsListsTheStableNameAndAComPortFollowsItsAdapter)
{
    CSimBoard board;
    board.SetStablePath(TestEnv::WorkDir() + QStringLiteral("/usb-Bench_Adapter_A1-if00-port0"));
    ASSERT_TRUE(board.Open());
    CFedDevices fed;
    const CSerialDevice& adapter = fed.AddAdapter(board.DevicePath(), board.StablePath());
    EXPECT_EQ(SerialDevices::OpenName(adapter), board.StablePath());
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), board.StablePath());

    const QString before = stdoutOf([] { EXPECT_EQ(Cli::RunPorts({}), 0); });
    EXPECT_EQ(rowOf(before, board.DevicePath()),
              QStringLiteral("%1 FT232R USB UART FTDI A1B2C3 0403:6001 %2").arg(board.DevicePath(), board.StablePath()))
        << before.toStdString();
    EXPECT_EQ(rowOf(before, QStringLiteral("COM1")),
              QStringLiteral("COM1 %1 profile Ports/COM1, now %2").arg(board.StablePath(), board.DevicePath()))
        << before.toStdString();

    // Unplugged and plugged in again: another tty, the same name, and COM1 still opens it.
    std::list<CSimBoard> others;
    ASSERT_TRUE(PlugInOnAnotherTty(board, others));
    fed.devices[0].device = board.DevicePath();
    const QString after = stdoutOf([] { EXPECT_EQ(Cli::RunPorts({}), 0); });
    EXPECT_EQ(rowOf(after, QStringLiteral("COM1")),
              QStringLiteral("COM1 %1 profile Ports/COM1, now %2").arg(board.StablePath(), board.DevicePath()))
        << after.toStdString();
    EXPECT_EQ(Paths::ResolveComPort(1), board.StablePath());
}
