// The board's traffic: the worker thread that moves bytes between the line and the models,
// paced or not, with the faults it was told to inject.
#include "boardsim/SimBoard.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>

namespace {
using namespace std::chrono_literals;

// Ten bits at 9600 baud take 1,041,666 ns, about 1.04 ms per byte.
constexpr auto kByteTime = std::chrono::nanoseconds(1'000'000'000LL * CSimBoard::kBitsPerByte / CSimBoard::kBaudRate);
constexpr auto kTickInterval = 10ms;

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
} // namespace

CSimBoard::CSimBoard(CMotorConfig motor)
    : m_firmware(motor)
{
    // Receive and Tick run with m_mutex held, so the answers they send reach QueueOutput under the
    // lock and it must not lock again.
    m_firmware.SetSender([this](const std::vector<uint8_t>& bytes) { QueueOutput(bytes); });
    m_loader.SetSender([this](const std::vector<uint8_t>& bytes) { QueueOutput(bytes); });
    // The loader is copied at the moment the program starts, because the callback runs later,
    // without the lock, when the loader may have moved on. The mode change applies from the next
    // byte.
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

void CSimBoard::SetPaced(bool paced)
{
    std::lock_guard lock(m_mutex);
    m_paced = paced;
}

void CSimBoard::SetSilent(bool silent)
{
    std::lock_guard lock(m_mutex);
    m_silent = silent;
    if (silent)
        m_output.clear(); // not a byte more, not even the rest of a frame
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
    // The distance becomes an absolute total: with 120 bytes received, k = 5 closes the line at
    // 125. ClearReceived leaves m_receivedCount alone, so the target stays valid.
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

// Needs m_mutex held; DeliverByte calls it from inside a locked round, where EnterLoader would
// deadlock.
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

void CSimBoard::Inject(const QByteArray& bytes)
{
    {
        std::lock_guard lock(m_mutex);
        // Whether the queue was empty has to be noted before the bytes go in, since only then is a
        // new due time set. Silence, drops and corruption do not touch these bytes.
        const bool idle = m_output.empty();
        m_output.insert(m_output.end(), bytes.begin(), bytes.end());
        // ScheduleOutput counts from m_modelTime, which otherwise still holds the time of the
        // thread's last round.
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
    // m_framesSeen is an index into the firmware's frames and must go back with them, or new
    // frames would go unreported until the list outgrew the old index.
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
    // With bytes already queued, m_txDue belongs to the front one and stays. For a line free at 5
    // ms and an answer made at 3 ms, the first byte is due at about 6.04 ms.
    if (wasIdle && !m_output.empty())
        m_txDue = std::max(m_nextTxSlot, m_modelTime) + kByteTime;
}

void CSimBoard::QueueOutput(const std::vector<uint8_t>& bytes)
{
    // Recorded before the faults apply, so m_onSend sees what the model sent even when the board
    // is silent or unplugged.
    if (m_onSend)
        m_events.push_back({std::nullopt, bytes, nullptr});
    if (m_silent || !m_connected)
        return;
    const bool idle = m_output.empty();
    // The destructor sets the due time after the loop has filled the queue. If every byte was
    // dropped, the queue is still empty and nothing is scheduled.
    struct Schedule {
        CSimBoard* board;
        bool idle;
        ~Schedule() { board->ScheduleOutput(idle); }
    } schedule{this, idle};
    // Dropped bytes count too. With a drop every 2 and corruption every 3, bytes 2, 4 and 6 are
    // lost and 3 and 9 inverted; byte 6 meets both rules, but the drop comes first.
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
        // Events are swapped out under the lock and called without it, in the order they were
        // queued. What a callback adds waits for the next call.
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
    // DeliverByte may pull the cable mid-buffer; the remaining bytes are then lost.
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
    // This test comes before the byte is handed on, so the switch sends this same byte to the
    // loader. Inside a frame the value may be plain data and changes nothing.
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
    // The trigger is disarmed before the line closes, so it fires once and a board plugged back in
    // stays connected.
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
                // Counting from now rather than from the missed tick avoids a burst of catch-up
                // ticks after a delay.
                nextTick = now + kTickInterval;
            }
            // The byte is stamped with the end of its slot, not with now, so a late wake-up does
            // not shift the model's timing. Delivery may close the line, hence the connection test
            // after it.
            if (m_rxHeld && now >= m_rxHeldUntil) {
                m_rxHeld = false;
                DeliverByte(m_rxHeldByte, m_rxHeldUntil);
            }
            deadline = nextTick;
            if (m_connected) {
                fds[1].fd = m_master;
                // A paced line is polled for input only once a byte may be read. Asking earlier
                // would make ppoll return at once for waiting data and spin, so the deadline is
                // moved to that moment instead.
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
        // The wait is worked out after the callbacks, which take time themselves, and is clamped
        // because ppoll rejects a negative timeout.
        const auto wait = std::max(deadline - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        // Nanoseconds are needed here: whole milliseconds, as poll takes, are too coarse for a
        // byte time of 1.04 ms.
        const timespec timeout{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        if (::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr) < 0 && errno != EINTR)
            break;

        // Reading sets the eventfd back to zero; otherwise each later wait would end immediately.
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
        // With a free slot at 10.00 ms and a byte queued behind the last, a read at 10.05 ms still
        // starts at 10.00 and arrives at 11.04. Without a queued byte, the slot starts at 10.05.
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
    // Both tests are repeated here: the input just handled may have pulled the cable, and a reset
    // into the loader may have emptied the queue since the poll.
    if (m_connected && (line.revents & POLLOUT) && !m_output.empty()) {
        const size_t count = m_paced ? 1 : std::min<size_t>(m_output.size(), 4096);
        const std::vector<uint8_t> chunk(m_output.begin(), m_output.begin() + long(count));
        const ssize_t written = ::write(m_master, chunk.data(), chunk.size());
        if (written > 0) {
            // A write may take only part of the chunk, so just the written bytes leave the queue
            // and the rest wait for a later round.
            m_output.erase(m_output.begin(), m_output.begin() + written);
            m_sent += written;
            // For a byte due at 10.00 ms and written at 10.30, the next is due at 11.04, so small
            // delays do not add up. Written at 12.00, more than a byte time late, the schedule
            // restarts and the next is due at 13.04.
            if (m_paced) {
                // Back to back with the byte before, unless the board fell behind.
                m_nextTxSlot = now - m_txDue > kByteTime ? now : m_txDue;
                m_txDue = m_nextTxSlot + kByteTime;
            }
        }
    }
}
