#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

// What runs on the simulated board's chip behind its serial line: the link firmware today; the
// chip's bootstrap loader is another model behind the same line. The board's I/O thread feeds
// every received byte in order and ticks the model at least every 10 ms; the model answers
// through the sender the board hands it. All calls come from that thread, under the board's lock.
class CBoardModel {
public:
    using Clock = std::chrono::steady_clock;
    using Sender = std::function<void(const std::vector<uint8_t>& bytes)>;

    virtual ~CBoardModel() = default;

    void SetSender(Sender sender) { m_send = std::move(sender); }

    virtual void Receive(uint8_t byte, Clock::time_point now) = 0;
    virtual void Tick(Clock::time_point now) = 0;
    virtual void LineReset() {}

protected:
    void Send(const std::vector<uint8_t>& bytes)
    {
        if (m_send)
            m_send(bytes);
    }

private:
    Sender m_send;
};
