// The board's serial line: the pseudo-terminal pair, its stable name, and what the tool set
// it to.
#include "boardsim/SimBoard.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The stable name of the board's line: made afresh beside its place and renamed over it, so
// that a program opening it never meets a half-made link.
bool pointLink(const QString& link, const QString& target, QString* error)
{
    const QByteArray path = QFile::encodeName(link);
    const QByteArray fresh = path + ".new";
    ::unlink(fresh.constData());
    if (::symlink(QFile::encodeName(target).constData(), fresh.constData()) != 0
        || ::rename(fresh.constData(), path.constData()) != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno)));
        ::unlink(fresh.constData());
        return false;
    }
    return true;
}

} // namespace

void CSimBoard::GiveBackNumber()
{
    std::lock_guard lock(m_mutex);
    closeFd(m_keeper);
}

bool CSimBoard::Open(QString* error)
{
    Close();
    // The number the closed line kept is free again: plugged back, the board takes the lowest
    // one, its own as a rule.
    GiveBackNumber();
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B9600);
    cfsetospeed(&raw, B9600);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(master);
        ::close(slave);
        return false;
    }
    const QString stable = StablePath();
    if (!stable.isEmpty() && !pointLink(stable, QString::fromLocal8Bit(name), error)) {
        ::close(wake);
        ::close(master);
        ::close(slave);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_master = master;
        m_keeper = slave;
        m_wake = wake;
        m_devicePath = QString::fromLocal8Bit(name);
        m_connected = true;
        m_output.clear();
        m_firmware.LineReset();
        m_loader.LineReset();
        m_nextRxSlot = m_nextTxSlot = m_txDue = Clock::now();
        m_rxHeld = false;
    }
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CSimBoard::Close()
{
    if (m_thread.joinable()) {
        m_stop = true;
        Wake();
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    CloseLine();
    closeFd(m_wake);
}

void CSimBoard::CloseLine()
{
    m_rxHeld = false;
    // The device goes with the line, and its stable name with it.
    if (m_connected && !m_stablePath.isEmpty())
        ::unlink(QFile::encodeName(m_stablePath).constData());
    // The device goes when the master closes (whoever has it open sees the hang-up); its number
    // stays taken while the keeper is open, until the board opens again or goes.
    closeFd(m_master);
    m_connected = false;
}

QString CSimBoard::DevicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_devicePath;
}

void CSimBoard::SetStablePath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_stablePath = path;
}

QString CSimBoard::StablePath() const
{
    std::lock_guard lock(m_mutex);
    return m_stablePath;
}

bool CSimBoard::IsConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

std::optional<CSimBoard::LineSettings> CSimBoard::GetLineSettings() const
{
    std::lock_guard lock(m_mutex);
    termios line{};
    if (m_master < 0 || ::tcgetattr(m_master, &line) != 0)
        return std::nullopt;
    LineSettings settings;
    switch (cfgetospeed(&line)) {
    case B1200: settings.baudRate = 1200; break;
    case B2400: settings.baudRate = 2400; break;
    case B4800: settings.baudRate = 4800; break;
    case B9600: settings.baudRate = 9600; break;
    case B19200: settings.baudRate = 19200; break;
    case B38400: settings.baudRate = 38400; break;
    case B57600: settings.baudRate = 57600; break;
    case B115200: settings.baudRate = 115200; break;
    default: settings.baudRate = -1; break;
    }
    switch (line.c_cflag & CSIZE) {
    case CS5: settings.dataBits = 5; break;
    case CS6: settings.dataBits = 6; break;
    case CS7: settings.dataBits = 7; break;
    default: settings.dataBits = 8; break;
    }
    settings.parity = (line.c_cflag & PARENB) ? ((line.c_cflag & PARODD) ? 'O' : 'E') : 'N';
    settings.stopBits = (line.c_cflag & CSTOPB) ? 2 : 1;
    settings.flowControl = (line.c_cflag & CRTSCTS) || (line.c_iflag & (IXON | IXOFF));
    return settings;
}
