/*
 * Cuts the received bytes into blocks by the length their first byte implies, judges each finished
 * block and plays its effect on the memory. A load header sets the address and size for the data
 * blocks after it, and an end block closes that record. Complete runs Check before Apply, so a
 * refused block changes no memory. Enter resets the state of the link, while Clear resets the
 * history and the memory.
 */
#include "boardsim/BootLoader.h"

#include <cstdio>

namespace {
enum BlockType : uint8_t { Header = 0x00, Data = 0x01, End = 0x02 };
enum HeaderMode : uint8_t { Load = 0x00, Run = 0x02 };
constexpr size_t kHeaderLength = 8;
} // namespace

CBootLoader::CBootLoader()
{
    m_memory.fill(0xFF); // erased
}

// The counters, the block list and the memory survive, so the block numbers in the faults do not
// start again at 0 here.
void CBootLoader::Enter()
{
    m_synchronised = false;
    m_started = false;
    m_blockLength = 0;
    m_inRecord = false;
    m_partial.clear();
    m_attempt = 0;
}

void CBootLoader::Clear()
{
    m_blocks.clear();
    m_accepted = 0;
    m_attempt = 0;
    m_syncCount = 0;
    m_memory.fill(0xFF);
    m_written.fill(false);
}

std::optional<uint8_t> CBootLoader::ConfigurationByte() const
{
    if (!m_written[kConfigurationAddress])
        return std::nullopt;
    return m_memory[kConfigurationAddress];
}

void CBootLoader::Answer(uint8_t byte)
{
    if (!m_faults.silent)
        Send({byte});
}

// Returns 0 for a byte that cannot start a block now. After a load header with L = 66,
// m_blockLength is 64 and a data or end block takes 66 bytes, its type and checksum included.
size_t CBootLoader::ExpectedLength(uint8_t first) const
{
    if (first == Header)
        return kHeaderLength;
    if ((first == Data || first == End) && m_inRecord)
        return size_t(m_blockLength) + 2;
    return 0;
}

void CBootLoader::Receive(uint8_t byte, Clock::time_point now)
{
    // Done before the byte is looked at, so the rest of a broken-off block cannot swallow the
    // start of its repeat.
    if (!m_partial.empty() && now - m_lastByte > m_blockGap)
        m_partial.clear();
    m_lastByte = now;

    if (m_partial.empty()) {
        // No block starts with 0x80: where one would start, it is a new synchronisation (the
        // reset a real board gets from DTR), answered with 0x55.
        if (byte == kSync) {
            m_blockLength = 0;
            m_inRecord = false;
            ++m_syncCount;
            m_synchronised = true;
            Answer(kAck);
            return;
        }
        if (!m_synchronised || ExpectedLength(byte) == 0)
            return; // not the start of a block: dropped
    }
    // A 0x80 inside a block gets here and counts as plain data.
    m_partial.push_back(byte);
    if (m_partial.size() == ExpectedLength(m_partial.front()))
        Complete(now);
}

bool CBootLoader::Check(const std::vector<uint8_t>& block)
{
    uint8_t sum = 0;
    // The last byte must equal the XOR of those before it: 00 00 17 00 42 00 00 needs 0x17 ^ 0x42
    // = 0x55.
    for (size_t i = 0; i + 1 < block.size(); ++i)
        sum ^= block[i];
    if (sum != block.back())
        return false;
    if (block[0] == Header) {
        const uint8_t mode = block[1];
        if (block[5] != 0 || block[6] != 0)
            return false;
        if (mode == Run)
            return block[2] == 0 && block[3] == 0 && block[4] == 0;
        return mode == Load && block[4] >= 3 && block[4] <= kMaxBlockLength;
    }
    if (block[0] == End)
        return block[1] <= m_blockLength; // the configuration block declares L bytes in L - 1 places
    return block[0] == Data;
}

void CBootLoader::Apply(const std::vector<uint8_t>& block)
{
    switch (block[0]) {
    case Header:
        if (block[1] == Load) {
            m_address = uint16_t(block[2] << 8 | block[3]);
            m_blockLength = block[4] - 2;
            m_inRecord = true;
        }
        break;
    case Data:
        for (int i = 0; i < m_blockLength; ++i) {
            m_memory[m_address] = block[size_t(1 + i)];
            m_written[m_address] = true;
            m_address = uint16_t(m_address + 1);
        }
        break;
    case End: {
        // Type, count and checksum leave m_blockLength - 1 places for data: with a length of 64, a
        // count of 64 passes Check and 63 bytes are written.
        const int n = std::min<int>(block[1], m_blockLength - 1);
        for (int i = 0; i < n; ++i) {
            m_memory[m_address] = block[size_t(2 + i)];
            m_written[m_address] = true;
            m_address = uint16_t(m_address + 1);
        }
        m_inRecord = false; // a header comes next
        break;
    }
    default: break;
    }
}

void CBootLoader::Complete(Clock::time_point)
{
    std::vector<uint8_t> block;
    // Emptied before any return, so the next byte starts a new block whatever the verdict.
    block.swap(m_partial);
    if (m_faults.silentFromBlock >= 0 && m_accepted >= m_faults.silentFromBlock) {
        m_blocks.push_back({block, false});
        return;
    }
    // With refuseWrites at 2, attempts 0 and 1 are refused and the third can pass. A refusal
    // leaves m_accepted where it is, which is why refuseBlock keeps matching the same block.
    const bool faultRefuses = m_attempt < m_faults.refuseWrites || m_accepted == m_faults.refuseBlock;
    const bool accepted = Check(block) && !faultRefuses;
    m_blocks.push_back({block, accepted});
    if (!accepted) {
        ++m_attempt;
        Answer(kRefuse);
        return;
    }
    ++m_accepted;
    m_attempt = 0;
    Apply(block);
    Answer(kAck);
    if (block[0] == Header && block[1] == Run) {
        m_started = true;
        m_blockLength = 0;
        m_inRecord = false;
        if (m_onStart)
            m_onStart();
    }
}

std::string CBootLoader::DumpHex() const
{
    std::string out;
    char line[64];
    auto record = [&](size_t address, const uint8_t* data, size_t count, int type) {
        unsigned sum = unsigned(count) + unsigned(address >> 8) + unsigned(address & 0xFF) + unsigned(type);
        int at = std::snprintf(line, sizeof line, ":%02X%04X%02X", unsigned(count), unsigned(address), unsigned(type));
        out.append(line, size_t(at));
        for (size_t i = 0; i < count; ++i) {
            sum += data[i];
            at = std::snprintf(line, sizeof line, "%02X", unsigned(data[i]));
            out.append(line, size_t(at));
        }
        // Brings the byte sum of the whole record to 0 modulo 256: the end record sums to 1, so
        // its checksum is FF.
        at = std::snprintf(line, sizeof line, "%02X\r\n", unsigned((0x100 - (sum & 0xFF)) & 0xFF));
        out.append(line, size_t(at));
    };
    size_t address = 0;
    while (address < kMemorySize) {
        if (!m_written[address]) {
            ++address;
            continue;
        }
        size_t count = 0;
        // Lines count from the start of a run, not from multiples of 16: 20 written bytes from
        // 0x0108 give 16 at 0108 and 4 at 0118.
        while (count < 16 && address + count < kMemorySize && m_written[address + count])
            ++count;
        record(address, &m_memory[address], count, 0);
        address += count;
    }
    record(0, nullptr, 0, 1);
    return out;
}
