#include "boardsim/SimBoard.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>

#include <cerrno>
#include <cstring>

namespace {
using namespace std::chrono_literals;

constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * CSimBoard::kBitsPerByte / CSimBoard::kBaudRate);
constexpr auto kTickInterval = 10ms;

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Start of the slot a byte occupies on a paced line: back to back with the previous byte while
// bytes were queued behind it, else when it showed up (but not before the line is free).
CSimBoard::Clock::time_point slotStart(CSimBoard::Clock::time_point next, CSimBoard::Clock::time_point now, bool busy)
{
    return busy ? next : std::max(next, now);
}

bool morePending(int fd)
{
    int pending = 0;
    return ::ioctl(fd, FIONREAD, &pending) == 0 && pending > 0;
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

CSimBoard::CSimBoard(CMotorConfig motor)
    : m_firmware(motor)
{
    m_firmware.SetSender([this](const std::vector<uint8_t>& bytes) { QueueOutput(bytes); });
    m_loader.SetSender([this](const std::vector<uint8_t>& bytes) { QueueOutput(bytes); });
    m_loader.m_onStart = [this] {
        m_mode = Mode::Firmware;
        m_firmware.Restart();
        if (m_onProgramStart)
            m_events.push_back({std::nullopt, {}, std::make_shared<const CBootLoader>(m_loader)});
    };
}

CSimBoard::~CSimBoard()
{
    Close();
    GiveBackNumber();
}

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

void CSimBoard::SetPaced(bool paced)
{
    std::lock_guard lock(m_mutex);
    m_paced = paced;
}

void CSimBoard::SetSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
}

void CSimBoard::SetDropEvery(int n)
{
    std::lock_guard lock(m_mutex);
    m_dropEvery = n;
}

void CSimBoard::SetCorruptEvery(int n)
{
    std::lock_guard lock(m_mutex);
    m_corruptEvery = n;
}

void CSimBoard::PullCableAfter(long long k)
{
    std::lock_guard lock(m_mutex);
    m_pullAfter = k < 0 ? -1 : m_receivedCount + k;
}

void CSimBoard::PullCableAtBlock(int k)
{
    std::lock_guard lock(m_mutex);
    m_pullAtBlock = k < 0 ? -1 : (long long)m_loader.Blocks().size() + k;
}

void CSimBoard::SetLoaderFaults(const CBootLoader::Faults& faults)
{
    std::lock_guard lock(m_mutex);
    m_loader.SetFaults(faults);
}

void CSimBoard::EnterLoader()
{
    std::lock_guard lock(m_mutex);
    EnterLoaderLocked();
}

void CSimBoard::EnterLoaderLocked()
{
    m_output.clear(); // the reset stops the serial line mid-frame
    m_firmware.Restart();
    m_loader.Enter();
    m_mode = Mode::Loader;
}

void CSimBoard::Reset()
{
    std::lock_guard lock(m_mutex);
    m_firmware.Restart();
    m_mode = Mode::Firmware;
}

CSimBoard::Mode CSimBoard::GetMode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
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

void CSimBoard::Inject(const QByteArray& bytes)
{
    {
        std::lock_guard lock(m_mutex);
        const bool idle = m_output.empty();
        m_output.insert(m_output.end(), bytes.begin(), bytes.end());
        m_modelTime = Clock::now();
        ScheduleOutput(idle);
    }
    Wake();
}

QByteArray CSimBoard::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

long long CSimBoard::ReceivedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_receivedCount;
}

CSimBoard::Clock::time_point CSimBoard::LastByteTime() const
{
    std::lock_guard lock(m_mutex);
    return m_lastByte;
}

std::vector<CBoardFrame> CSimBoard::Frames() const
{
    std::lock_guard lock(m_mutex);
    return m_firmware.Frames();
}

void CSimBoard::ClearReceived()
{
    std::lock_guard lock(m_mutex);
    m_received.clear();
    m_firmware.ClearFrames();
    m_framesSeen = 0;
}

void CSimBoard::ClearLoader()
{
    std::lock_guard lock(m_mutex);
    m_loader.Clear();
}

long long CSimBoard::SentCount() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

void CSimBoard::Wake()
{
    const uint64_t one = 1;
    if (m_wake >= 0)
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

// On a paced line a byte reaches the program when its stop bit is through: the first byte of
// a burst one byte time after the line is free, the next ones back to back.
void CSimBoard::ScheduleOutput(bool wasIdle)
{
    if (wasIdle && !m_output.empty())
        m_txDue = std::max(m_nextTxSlot, m_modelTime) + kByteTime;
}

void CSimBoard::QueueOutput(const std::vector<uint8_t>& bytes)
{
    if (m_onSend)
        m_events.push_back({std::nullopt, bytes, nullptr});
    if (m_silent || !m_connected)
        return;
    const bool idle = m_output.empty();
    struct Schedule {
        CSimBoard* board;
        bool idle;
        ~Schedule() { board->ScheduleOutput(idle); }
    } schedule{this, idle};
    for (uint8_t byte : bytes) {
        ++m_outputCounter;
        if (m_dropEvery > 0 && m_outputCounter % m_dropEvery == 0)
            continue;
        if (m_corruptEvery > 0 && m_outputCounter % m_corruptEvery == 0)
            byte = uint8_t(~byte);
        m_output.push_back(byte);
    }
}

void CSimBoard::FireEvents()
{
    std::vector<Event> events;
    {
        std::lock_guard lock(m_mutex);
        events.swap(m_events);
    }
    for (const Event& event : events) {
        if (event.frame && m_onFrame)
            m_onFrame(*event.frame);
        else if (event.started && m_onProgramStart)
            m_onProgramStart(*event.started);
        else if (!event.sent.empty() && m_onSend)
            m_onSend(event.sent);
    }
}

void CSimBoard::ReceiveBytes(const uint8_t* data, size_t count, Clock::time_point now)
{
    for (size_t i = 0; i < count && m_connected; ++i)
        DeliverByte(data[i], now);
}

// The chip has the byte: at its arrival, or on a paced line at the end of its slot.
void CSimBoard::DeliverByte(uint8_t byte, Clock::time_point when)
{
    m_lastByte = when;
    m_modelTime = when; // the chip answers from the moment it has the byte
    m_received.append(char(byte));
    ++m_receivedCount;
    if (m_mode == Mode::Firmware && byte == CBootLoader::kSync && m_firmware.BetweenFrames())
        EnterLoaderLocked();
    if (m_mode == Mode::Firmware)
        m_firmware.Receive(byte, when);
    else
        m_loader.Receive(byte, when);
    if (m_onFrame) {
        const auto& frames = m_firmware.Frames();
        for (; m_framesSeen < frames.size(); ++m_framesSeen)
            m_events.push_back({frames[m_framesSeen], {}, nullptr});
    }
    if (m_pullAfter >= 0 && m_receivedCount >= m_pullAfter) {
        m_pullAfter = -1;
        CloseLine();
        return;
    }
    if (m_pullAtBlock >= 0 && (long long)m_loader.Blocks().size() >= m_pullAtBlock) {
        m_pullAtBlock = -1;
        m_output.clear(); // the answer to that block never makes it onto the line
        CloseLine();
    }
}

void CSimBoard::Run()
{
    // Paced bytes are timed to a fraction of a millisecond: no slack on this thread's waits.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    Clock::time_point nextTick = Clock::now();
    while (!m_stop) {
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {-1, 0, 0}};
        Clock::time_point deadline;
        {
            std::lock_guard lock(m_mutex);
            const Clock::time_point now = Clock::now();
            m_modelTime = now;
            if (now >= nextTick) {
                if (m_mode == Mode::Firmware)
                    m_firmware.Tick(now);
                nextTick = now + kTickInterval;
            }
            if (m_rxHeld && now >= m_rxHeldUntil) {
                m_rxHeld = false;
                DeliverByte(m_rxHeldByte, m_rxHeldUntil);
            }
            deadline = nextTick;
            if (m_connected) {
                fds[1].fd = m_master;
                if (!m_paced)
                    fds[1].events |= POLLIN;
                else if (m_rxHeld)
                    deadline = std::min(deadline, m_rxHeldUntil);
                else if (now >= m_nextRxSlot)
                    fds[1].events |= POLLIN;
                else
                    deadline = std::min(deadline, m_nextRxSlot);
                if (!m_output.empty()) {
                    if (!m_paced || now >= m_txDue)
                        fds[1].events |= POLLOUT;
                    else
                        deadline = std::min(deadline, m_txDue);
                }
            }
        }

        FireEvents();
        const auto wait = std::max(deadline - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        const timespec timeout{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        if (::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN) {
            uint64_t value = 0;
            [[maybe_unused]] const auto got = ::read(m_wake, &value, sizeof value);
        }
        Transfer(fds[1]);
        FireEvents();
    }
}

void CSimBoard::Transfer(const pollfd& line)
{
    std::lock_guard lock(m_mutex);
    if (!m_connected || line.fd < 0)
        return;
    const Clock::time_point now = Clock::now();
    if ((line.revents & POLLIN) && !m_rxHeld) {
        uint8_t buffer[4096];
        const ssize_t got = ::read(m_master, buffer, m_paced ? 1 : sizeof buffer);
        if (got > 0 && m_paced) {
            // The byte is on the wire for one byte time; the chip has it at the end.
            const Clock::time_point start = slotStart(m_nextRxSlot, now, m_rxBusy);
            m_nextRxSlot = start + kByteTime;
            m_rxHeld = true;
            m_rxHeldByte = buffer[0];
            m_rxHeldUntil = m_nextRxSlot;
            m_rxBusy = morePending(m_master);
        } else if (got > 0) {
            ReceiveBytes(buffer, size_t(got), now);
        }
    }
    if (m_connected && (line.revents & POLLOUT) && !m_output.empty()) {
        const size_t count = m_paced ? 1 : std::min<size_t>(m_output.size(), 4096);
        const std::vector<uint8_t> chunk(m_output.begin(), m_output.begin() + long(count));
        const ssize_t written = ::write(m_master, chunk.data(), chunk.size());
        if (written > 0) {
            m_output.erase(m_output.begin(), m_output.begin() + written);
            m_sent += written;
            if (m_paced) {
                // Back to back with the byte before, unless the board fell behind.
                m_nextTxSlot = now - m_txDue > kByteTime ? now : m_txDue;
                m_txDue = m_nextTxSlot + kByteTime;
            }
        }
    }
}
