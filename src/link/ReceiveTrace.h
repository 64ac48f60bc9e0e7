#pragma once

#include <cstdint>

// "test.txt": every byte the Main page receives, as "0x%.2x " on one endless line. Opened at the
// first byte of the run (replacing an earlier file), written through, closed when the program ends.
namespace ReceiveTrace {

void Write(uint8_t byte);

} // namespace ReceiveTrace
