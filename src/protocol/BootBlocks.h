#pragma once

#include <array>
#include <cstdint>

// The blocks of the chip's bootstrap loader, built into a frame: a header (load address and
// the data length L of the blocks that follow), data blocks of L bytes, the end block of a
// record (n valid bytes, padded to L - 1) and the execute header, each ending in the XOR of
// its bytes. Each builder returns the block's length in bytes.
namespace BootBlocks {

using Frame = std::array<uint8_t, 256>;

// A load header for the address; `blockLength` becomes `length`. Returns 8.
int BuildHeaderBlock(Frame& frame, uint8_t& blockLength, int address, uint8_t length);
// A data block of the first blockLength bytes of data. Returns blockLength + 2.
int BuildDataBlock(Frame& frame, uint8_t blockLength, const uint8_t* data);
// An end block with n valid bytes of data. Returns blockLength + 2.
int BuildEndBlock(Frame& frame, uint8_t blockLength, uint8_t n, const uint8_t* data);
// A header with the given mode and every other byte 0. Returns 8.
int BuildExecuteBlock(Frame& frame, uint8_t mode);
// The XOR of the first n bytes, stored in the byte after them.
void AppendChecksum(Frame& frame, int n);

} // namespace BootBlocks
