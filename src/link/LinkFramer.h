#pragma once

#include "link/Protocol.h"

#include <cstdint>
#include <memory>

// The receive side's frame assembly: bytes from the board in, complete messages out. It does
// nothing else (no traces, no answers, no globals), so anything may drive it. A message holds at
// most 65535 data bytes, so memory stays bounded whatever arrives.
class CLinkFramer final {
public:
    enum State { WaitStart = 0, Header = 1, Data = 2, LengthHigh = 3, LengthLow = 4 };

    // Takes the next byte; true when it completed a message, which then stays readable (Type,
    // Length, Data) until the next byte.
    bool Push(uint8_t byte);

    uint8_t Type() const { return m_rxType; }
    uint32_t Length() const { return m_rxLength; }
    // The data of the message, Length() bytes (null for an empty message).
    const uint8_t* Payload() const { return m_rxData.get(); }
    // Data byte i, 0 beyond the message.
    uint8_t At(uint32_t i) const { return i < m_rxLength && m_rxData ? m_rxData[i] : 0; }

    // Receiver state: the data buffer of a completed message is kept until the next byte.
    int m_rxState = WaitStart;
    uint8_t m_rxType = 0;
    uint32_t m_rxLength = 0;
    uint32_t m_rxIndex = 0;
    std::unique_ptr<uint8_t[]> m_rxData;

private:
    uint32_t m_rxCapacity = 0; // size of m_rxData
};
