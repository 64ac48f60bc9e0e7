#pragma once

#include "boardsim/BootLoader.h"
#include "boardsim/LinkFirmware.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The simulated T452 board: a pseudo-terminal pair whose slave is the board's serial port, and
// behind the master an I/O thread that feeds the chip's model (the link firmware, or the
// bootstrap loader) and sends what it answers. It keeps everything it received for tests, can
// pace both directions at 9600 baud and injects faults: silence, dropped or corrupted bytes, a
// cable pulled after K bytes or at the K-th loader block, and the loader's own faults.
//
// A pseudo-terminal carries no DTR, so the reset into the loader that the program's DTR
// switching makes on a real board is taken from the byte stream: a 0x80 between frames, which
// the link never sends, resets the chip into its loader (a running motor stops, as on any
// reset) and is taken as its first synchronisation byte. The start header runs the loaded
// program: the board is back on its link firmware, fresh from reset.
struct pollfd;

class CSimBoard final {
public:
    using Clock = CBoardModel::Clock;

    // What runs on the chip.
    enum class Mode { Firmware, Loader };

    static constexpr int kBaudRate = 9600;
    static constexpr int kBitsPerByte = 10; // start, 8 data, stop

    explicit CSimBoard(CMotorConfig motor = {});
    ~CSimBoard();
    CSimBoard(const CSimBoard&) = delete;
    CSimBoard& operator=(const CSimBoard&) = delete;

    // Plugs the board in: a new pseudo-terminal and the I/O thread. Also plugs it back after
    // the cable was pulled (a new device path; the firmware keeps its state).
    bool Open(QString* error = nullptr);
    // Unplugs it: stops the thread and closes the pseudo-terminal. Its number stays taken until
    // the board opens again or goes, so that no other board gets the device the tool may still
    // try to reopen.
    void Close();
    // Frees the number a closed line kept now (Open does it first), for a test that wants
    // another board on it.
    void GiveBackNumber();
    QString DevicePath() const;
    bool IsConnected() const;

    // Serves the board also under `path`, a symbolic link to its pseudo-terminal that stays the
    // same across Close and Open, as the fixed name of a USB adapter (/dev/serial/by-id/...)
    // follows the adapter: Open points it at the new pseudo-terminal, Close and a pulled cable
    // take it away. Replaces whatever file was there; empty for none. Takes effect at the next
    // Open.
    void SetStablePath(const QString& path);
    QString StablePath() const;

    // --- fault injection and pacing (take effect at once)
    void SetPaced(bool paced);
    void SetSilent(bool silent);
    void SetDropEvery(int n);    // every n-th byte the board sends is lost (0: none)
    void SetCorruptEvery(int n); // every n-th byte the board sends is inverted (0: none)
    void PullCableAfter(long long k); // close the line once k more bytes have arrived (-1: never)
    // Close the line once the loader has received k more complete blocks, before it answers the
    // k-th (-1: never).
    void PullCableAtBlock(int k);
    void SetLoaderFaults(const CBootLoader::Faults& faults);

    // A reset into the loader, as DTR switching makes it, or back to the link firmware.
    void EnterLoader();
    void Reset();
    Mode GetMode() const;

    // The line settings the program's side of the pseudo-terminal holds now.
    struct LineSettings {
        int baudRate = 0;
        int dataBits = 0;
        char parity = 'N'; // N, O or E
        int stopBits = 0;
        bool flowControl = false; // hardware or software
    };
    std::optional<LineSettings> GetLineSettings() const;

    // Sends raw bytes to the program, past the firmware (noise, hand-made frames).
    void Inject(const QByteArray& bytes);

    // --- what the board received
    QByteArray Received() const;
    long long ReceivedCount() const;
    // When the last received byte finished arriving (paced: its modelled end on the wire).
    Clock::time_point LastByteTime() const;
    std::vector<CBoardFrame> Frames() const;
    void ClearReceived();
    // Forgets the loader's blocks and memory (a fresh chip).
    void ClearLoader();
    // Bytes the board has put on the line so far.
    long long SentCount() const;

    // Runs f on the firmware model under the board's lock.
    template <class F>
    auto WithFirmware(F f) const
    {
        std::lock_guard lock(m_mutex);
        return f(static_cast<const CLinkFirmware&>(m_firmware));
    }

    template <class F>
    auto WithLoader(F f) const
    {
        std::lock_guard lock(m_mutex);
        return f(static_cast<const CBootLoader&>(m_loader));
    }

    // Called on the I/O thread for every decoded frame and every byte sequence sent (verbose
    // output of the torquell-boardsim program), and when the loader has run the loaded program
    // (with a copy of the loader as it was then). Called without the board's lock, so they may
    // call the board. Set before Open.
    std::function<void(const CBoardFrame&)> m_onFrame;
    std::function<void(const std::vector<uint8_t>&)> m_onSend;
    std::function<void(const CBootLoader&)> m_onProgramStart;

private:
    void Run();
    void Wake();
    void QueueOutput(const std::vector<uint8_t>& bytes);
    void ReceiveBytes(const uint8_t* data, size_t count, Clock::time_point now);
    void DeliverByte(uint8_t byte, Clock::time_point when);
    void ScheduleOutput(bool wasIdle);
    void CloseLine();
    void EnterLoaderLocked();
    // The callbacks the model's work asked for, called once the lock is released.
    void FireEvents();
    // One round of the line after a wait: reads what came, writes what is due.
    void Transfer(const pollfd& line);

    struct Event {
        std::optional<CBoardFrame> frame;
        std::vector<uint8_t> sent;
        std::shared_ptr<const CBootLoader> started;
    };
    std::vector<Event> m_events; // under m_mutex

    mutable std::mutex m_mutex;
    CLinkFirmware m_firmware;
    CBootLoader m_loader;
    Mode m_mode = Mode::Firmware;

    int m_master = -1;
    // A slave descriptor of our own keeps the line up while the program reopens; after a pull
    // it keeps the pseudo-terminal's number taken, so that no other board gets the device that
    // the tool still tries to reopen.
    int m_keeper = -1;
    int m_wake = -1;
    QString m_devicePath;
    QString m_stablePath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_connected = false;

    bool m_paced = false;
    bool m_silent = false;
    int m_dropEvery = 0;
    int m_corruptEvery = 0;
    long long m_pullAfter = -1;
    long long m_pullAtBlock = -1; // in blocks received by the loader

    std::deque<uint8_t> m_output;
    long long m_outputCounter = 0; // for drop/corrupt
    long long m_sent = 0;
    QByteArray m_received;
    long long m_receivedCount = 0;
    Clock::time_point m_lastByte;
    Clock::time_point m_nextRxSlot;
    Clock::time_point m_nextTxSlot;
    bool m_rxBusy = false; // bytes were queued behind the last one on the line
    bool m_rxHeld = false; // a paced byte on its way: the chip has it at m_rxHeldUntil
    uint8_t m_rxHeldByte = 0;
    Clock::time_point m_rxHeldUntil;
    Clock::time_point m_txDue; // when the next paced byte has fully arrived at the program
    Clock::time_point m_modelTime; // the chip's time while it handles a byte or a tick
    size_t m_framesSeen = 0;
};
