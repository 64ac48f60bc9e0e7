#pragma once

#include "boardsim/BoardModel.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// The T452's serial bootstrap loader, as the simulated board runs it after a reset: answers the
// synchronisation byte 0x80 with 0x55, then takes header, data and end blocks, checks each
// block's length and XOR checksum, acknowledges a good one with 0x55 (a bad one with 0xAA, or
// not at all when it never completes), writes the data into a 64 KiB memory, and on the start
// header runs the loaded program. Faults: silence, the first K writes of every block refused,
// one block refused for ever.
class CBootLoader final : public CBoardModel {
public:
    static constexpr uint8_t kSync = 0x80;
    static constexpr uint8_t kAck = 0x55;
    static constexpr uint8_t kRefuse = 0xAA;
    static constexpr size_t kMemorySize = 0x10000;
    static constexpr int kMaxBlockLength = 66; // 64 data bytes, the type and the checksum
    static constexpr uint16_t kConfigurationAddress = 0x17FF;
    // A block whose bytes stop for this long is dropped: the program repeats a block only after
    // its read time-out, so what follows a pause is a new block.
    static constexpr auto kDefaultBlockGap = std::chrono::milliseconds(100);

    struct Faults {
        bool silent = false;  // takes everything, answers nothing
        int refuseWrites = 0; // the first K writes of every block are refused
        int refuseBlock = -1; // this block (0-based, in the order accepted) is refused for ever
        // From this block on (0-based, in the order accepted) it goes silent: takes every block,
        // writes none and answers nothing, as a chip that hung.
        int silentFromBlock = -1;
    };

    struct Block {
        std::vector<uint8_t> bytes;
        bool accepted = false;
    };

    CBootLoader();

    // The chip was reset into its loader: it waits for the synchronisation byte (a 0x80 where
    // a block would start synchronises again). The memory keeps what an earlier download wrote.
    void Enter();
    void Receive(uint8_t byte, Clock::time_point now) override;
    void Tick(Clock::time_point) override {}
    void LineReset() override { m_partial.clear(); }

    void SetFaults(const Faults& faults) { m_faults = faults; }
    const Faults& GetFaults() const { return m_faults; }
    void SetBlockGap(Clock::duration gap) { m_blockGap = gap; }

    // Runs once the start header was acknowledged: the board goes back to the loaded program.
    std::function<void()> m_onStart;

    bool Synchronised() const { return m_synchronised; }
    bool Started() const { return m_started; }
    int SyncCount() const { return m_syncCount; }
    // Every complete block received, in order, refused ones included.
    const std::vector<Block>& Blocks() const { return m_blocks; }
    int BlocksAccepted() const { return m_accepted; }
    const std::array<uint8_t, kMemorySize>& Memory() const { return m_memory; }
    const std::array<bool, kMemorySize>& Written() const { return m_written; }
    std::optional<uint8_t> ConfigurationByte() const;
    // What the loader wrote, as Intel HEX: runs of written bytes in lines of up to 16, then the
    // end record; CR LF line ends.
    std::string DumpHex() const;
    // Forgets the blocks and the memory (a fresh chip).
    void Clear();

private:
    size_t ExpectedLength(uint8_t first) const;
    void Complete(Clock::time_point now);
    bool Check(const std::vector<uint8_t>& block);
    void Apply(const std::vector<uint8_t>& block);
    void Answer(uint8_t byte);

    Faults m_faults;
    Clock::duration m_blockGap = kDefaultBlockGap;

    bool m_synchronised = false;
    bool m_started = false;
    int m_syncCount = 0;
    int m_blockLength = 0; // L of the last header, 0 before the first
    bool m_inRecord = false; // a load header was taken: data and end blocks follow
    uint16_t m_address = 0;
    std::vector<uint8_t> m_partial;
    Clock::time_point m_lastByte;

    std::vector<Block> m_blocks;
    int m_accepted = 0;
    int m_attempt = 0; // writes of the block now expected that were refused
    std::array<uint8_t, kMemorySize> m_memory{};
    std::array<bool, kMemorySize> m_written{};
};
