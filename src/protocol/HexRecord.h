#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// Intel HEX record types the download knows; any other type is skipped.
inline constexpr int kHexRecordData = 0x00;
inline constexpr int kHexRecordEnd = 0x01;
inline constexpr int kHexRecordSegment = 0x02;      // extended segment address: a base
inline constexpr int kHexRecordStartSegment = 0x03; // start address: nothing to load
inline constexpr int kHexRecordLinear = 0x04;       // extended linear address: a base
inline constexpr int kHexRecordStartLinear = 0x05;  // start address: nothing to load

// Reads one Intel HEX record (":NNAAAATT<data>CC", no line terminator, digits in either case).
// True when the record is well formed and its checksum is right; then count data bytes stand at
// the start of data, address and type are set. Characters after the checksum are ignored.
// Any length up to 255 data bytes is read; nothing outside the line or the buffer is touched.
bool ParseHexRecord(std::string_view line, std::span<uint8_t, 256> data, int& address, int& count, int& type);

// The record of a line as the download worker takes it: one trailing line feed, then one
// trailing carriage return removed.
std::string_view StripLineEnd(std::string_view line);
