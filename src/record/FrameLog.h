#pragma once

#include "link/LinkTraffic.h"
#include "protocol/LinkFramer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>

class CBLDCParameters;

// What an entry of the frame log is.
enum class FrameKind : uint8_t {
    // from the board
    Status,
    Speed,
    ControlValue,
    StateReport,
    EndOfRecord,
    RecordBuffer,
    OtherMessage, // a type the tool does not read, or a message shorter than its type needs
    Outside,      // bytes that made no frame: skipped while waiting for a start byte
    // to the board
    Command,        // stop, start, modes, control value nudges, start-up, record request
    ParameterWrite,
    // the port
    PortOpened,
    PortClosed,
};
inline constexpr int kFrameKinds = int(FrameKind::PortClosed) + 1;

// One entry: a whole frame as it crossed the wire, the bytes outside frames of one delivery, or
// the port opening or closing.
struct LinkFrame {
    qint64 us = 0; // since the port opened (of the run, in a replay)
    LinkDirection direction = LinkDirection::Received;
    FrameKind kind = FrameKind::OtherMessage;
    // What the tool made of it when it came, with the settings of that moment: the speed in
    // rpm of a speed report, the duty cycle in percent of a control value.
    float value = 0;
    QByteArray bytes; // as on the wire; the port's name for a port entry
};

// Every frame both ways, the bytes outside frames and the port's openings, as the link monitor
// lists them: the newest `capacity` entries, numbered in order of arrival (a number stays with
// its entry; the oldest are dropped first). Each direction is cut into frames by a framer of its
// own, which sees the same bytes as the link's and so cuts them alike, and keeps a frame that
// spans deliveries until its last byte. Fed by the link's traffic; nothing here waits or draws.
class CFrameLog final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kCapacity = 150000;

    // `set` gives what a speed or a control value means at the moment it arrives.
    explicit CFrameLog(const CBLDCParameters& set, qsizetype capacity = kCapacity, QObject* parent = nullptr);

    // Takes the traffic of a board link from now on.
    void Attach(const CLinkTraffic& traffic);

    void Add(LinkDirection direction, QByteArrayView bytes, qint64 us);
    void PortOpened(const QString& label, qint64 us);
    void PortClosed(qint64 us);
    // Forgets every entry kept; a frame under way is kept whole, so the next stays in step.
    void Clear();

    // The numbers of the entries kept: Begin() up to End(), End() not included.
    quint64 Begin() const { return m_nBegin; }
    quint64 End() const { return m_nBegin + quint64(m_entries.size()); }
    bool Holds(quint64 number) const { return number >= Begin() && number < End(); }
    const LinkFrame& At(quint64 number) const { return m_entries[size_t(number - m_nBegin)]; }
    qsizetype Capacity() const { return m_nCapacity; }
    // Frames from the board cut off by the port opening, closing or going away in their middle.
    quint64 CutFrames() const { return m_nCutFrames; }

private:
    struct Direction {
        CLinkFramer framer;
        QByteArray frame;   // the bytes of the frame under way
        qint64 frameUs = 0; // when its first byte came
    };
    void Push(LinkFrame&& frame);
    void CompleteFrame(LinkDirection direction, Direction& side);
    qint64 SinceOpened(qint64 us) const { return us - m_nOpenedAt; }
    void StartClean();

    const CBLDCParameters& m_set;
    qsizetype m_nCapacity;
    std::deque<LinkFrame> m_entries;
    quint64 m_nBegin = 0;
    Direction m_received;
    Direction m_sent;
    qint64 m_nOpenedAt = 0;
    quint64 m_nCutFrames = 0;
};
