#pragma once

#include "protocol/Protocol.h"

#include <cstdint>
#include <vector>

// The receive side's frame assembly: bytes from the board in, complete messages out. It does
// nothing else (no traces, no answers, no globals), so anything may drive it. A message holds at
// most 65535 data bytes, so memory stays bounded whatever arrives.
class CLinkFramer final {
public:
    enum State { WaitStart = 0, Header = 1, Data = 2, LengthHigh = 3, LengthLow = 4 };

    // Takes the next byte; true when it completed a message, which then stays readable (Type,
    // Length, Data) until the next byte.
    bool Push(uint8_t byte);

    // Back to waiting for a start byte, dropping a message under way (its storage is kept).
    void Restart()
    {
        m_rxState = WaitStart;
        m_rxType = 0;
        m_rxLength = 0;
        m_rxIndex = 0;
        m_bHeld = false;
    }

    // A message has begun and is not complete yet.
    bool InFrame() const { return m_rxState != WaitStart; }

    uint8_t Type() const { return m_rxType; }
    uint32_t Length() const { return m_rxLength; }
    // The data of the message, Length() bytes (null for an empty message, and once the next
    // byte has arrived).
    const uint8_t* Payload() const { return m_bHeld && !m_rxData.empty() ? m_rxData.data() : nullptr; }
    // Data byte i, 0 beyond the message.
    uint8_t At(uint32_t i) const { return m_bHeld && i < m_rxData.size() ? m_rxData[i] : 0; }

    // Receiver state: the data of a completed message is held until the next byte.
    int m_rxState = WaitStart;
    uint8_t m_rxType = 0;
    uint32_t m_rxLength = 0;
    uint32_t m_rxIndex = 0;

private:
    // Grows with the bytes that arrive, never with the length a header claims, and is reused
    // from message to message; at most 64 KiB.
    std::vector<uint8_t> m_rxData;
    bool m_bHeld = false; // m_rxData holds the current message's data
};
