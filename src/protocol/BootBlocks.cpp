#include "protocol/BootBlocks.h"

#include <algorithm>

namespace BootBlocks {
namespace {
enum BlockType : uint8_t { HeaderBlock = 0x00, DataBlock = 0x01, EndBlock = 0x02 };
constexpr int kHeaderLength = 8;
} // namespace

int BuildHeaderBlock(Frame& frame, uint8_t& blockLength, int address, uint8_t length)
{
    frame[0] = HeaderBlock;
    frame[1] = 0x00; // load data
    frame[2] = uint8_t(address >> 8);
    frame[3] = uint8_t(address);
    frame[4] = uint8_t(length + 2);
    frame[5] = 0;
    frame[6] = 0;
    AppendChecksum(frame, kHeaderLength - 1);
    blockLength = length;
    return kHeaderLength;
}

int BuildDataBlock(Frame& frame, uint8_t blockLength, const uint8_t* data)
{
    frame[0] = DataBlock;
    std::copy_n(data, blockLength, frame.begin() + 1);
    AppendChecksum(frame, blockLength + 1);
    return blockLength + 2;
}

int BuildEndBlock(Frame& frame, uint8_t blockLength, uint8_t n, const uint8_t* data)
{
    // n valid bytes, then zeros up to L - 1 bytes in all. The configuration block declares
    // n = L: its one byte is all that fits.
    frame[0] = EndBlock;
    frame[1] = n;
    const int room = blockLength > 0 ? blockLength - 1 : 0;
    const int valid = std::min<int>(n, room);
    std::copy_n(data, valid, frame.begin() + 2);
    std::fill(frame.begin() + 2 + valid, frame.begin() + 2 + room, uint8_t(0));
    AppendChecksum(frame, blockLength + 1);
    return blockLength + 2;
}

int BuildExecuteBlock(Frame& frame, uint8_t mode)
{
    std::fill(frame.begin(), frame.begin() + kHeaderLength, uint8_t(0));
    frame[1] = mode;
    AppendChecksum(frame, kHeaderLength - 1);
    return kHeaderLength;
}

void AppendChecksum(Frame& frame, int n)
{
    uint8_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum ^= frame[size_t(i)];
    frame[size_t(n)] = sum;
}

} // namespace BootBlocks
