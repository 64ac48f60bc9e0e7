#pragma once

#include "platform/TextFile.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

class CBLDCParameters;
class CLinkPages;

// The receive side of the motor link: a byte-wise state machine that collects the board's frames
// (start byte 0xFF, header with type and length, extended 16-bit lengths, data), acts on each
// complete message and traces everything to "rs232.txt", "debug.txt" and, for Hall-sensor record
// buffers, "DebugBuffer.txt" in the current directory. A message holds at most 65535 data bytes,
// so memory stays bounded whatever arrives.
class CLinkReceiver final {
public:
    enum class Traces { Write, None };

    enum State { WaitStart = 0, Header = 1, Data = 2, LengthHigh = 3, LengthLow = 4 };

    explicit CLinkReceiver(CLinkPages* pages, Traces traces = Traces::Write);
    CLinkReceiver(CLinkPages* pages, Traces traces, CBLDCParameters& parameters);
    ~CLinkReceiver();
    CLinkReceiver(const CLinkReceiver&) = delete;
    CLinkReceiver& operator=(const CLinkReceiver&) = delete;

    // Every byte from the board, in order.
    void ProcessLinkByte(uint8_t byte);
    // Acts on the message just completed (m_rxType, m_rxLength, m_rxData).
    void DispatchLinkMessage();

    // Every "debug.txt" line also goes here, without its line break (the command-line tool prints them).
    void SetDebugEcho(std::function<void(const QByteArray& line)> echo) { m_debugEcho = std::move(echo); }

    // Receiver state; the data buffer of a dispatched message is kept until the next byte.
    int m_rxState = WaitStart;
    uint8_t m_rxType = 0;
    uint32_t m_rxLength = 0;
    uint32_t m_rxIndex = 0;
    std::unique_ptr<uint8_t[]> m_rxData;

    CTextFile m_rs232Log;
    CTextFile m_debugLog;

private:
    void FlushTraces();
    void DebugLine(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void DispatchSpeed();
    void DispatchControlValue();
    void DispatchRecordBuffer();
    void RequestRecordBuffer();
    void WriteRecordDump(const uint16_t* values, uint32_t count);
    uint8_t DataAt(uint32_t i) const { return i < m_rxLength && m_rxData ? m_rxData[i] : 0; }

    CLinkPages* m_pages;
    CBLDCParameters& m_parameters;
    uint32_t m_rxCapacity = 0; // size of m_rxData
    bool m_bTraces;
    uint64_t m_rs232Count = 0;
    std::function<void(const QByteArray&)> m_debugEcho;
};
