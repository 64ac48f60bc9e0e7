#pragma once

#include "protocol/LinkFramer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

class CBLDCParameters;
class CLinkTraceSink;
class CMSComm;

// The motor link's behaviour, in one place for the desktop tool, the command line and the
// tests: it pumps every byte the port receives through the receive trace and the framer, acts
// on each complete message (the parameter set's link values, the debug trace, the record dump)
// and answers the board as the tool does:
//   - the end of the record log (0xE0) asks for the record buffer (FF F0);
//   - a running motor that reports itself locked is nudged by nothing (FF 52 00 00), so that
//     the board reports its control value.
// What the board says goes out as typed signals; the pages, the command line and tests listen.
// Answers go out through the parameter set's transmit primitives and its port (none without
// one); a port error there is shown through the message hook and goes no further.
class CMotorLink final : public QObject {
    Q_OBJECT
public:
    // comm: the port whose received bytes are pumped; null when bytes are fed by hand
    // (ProcessLinkByte). traces: null writes no trace at all. Both must outlive the link.
    CMotorLink(CMSComm* comm, CBLDCParameters& parameters, CLinkTraceSink* traces, QObject* parent = nullptr);
    ~CMotorLink() override;

    // One delivery of the port, as its receive event hands it over: the receive trace, then
    // every byte in order (ProcessLinkBytes). A replay feeds a run's deliveries here.
    void TakeDelivery(const QByteArray& bytes);
    // Every byte from the board, in order: the byte trace, then the framer; a complete message
    // is dispatched at once.
    void ProcessLinkByte(uint8_t byte);
    // The same for every byte of a delivery, in order.
    void ProcessLinkBytes(QByteArrayView bytes);
    // A motor status, received or shown again: stores it in the parameter set, reports it and
    // nudges a locked running motor. The Main page's status boxes undo a click through here.
    void ApplyMotorStatus(int status, int state);

    const CLinkFramer& Framer() const { return m_framer; }
    // Forgets a message under way, as a fresh link would start. The link does this itself
    // whenever its port opens, closes or is lost; the fuzz target starts each input here.
    void RestartReceiver() { m_framer.Restart(); }
    // Messages cut off by a port that opened, closed or went away in their middle: dropped,
    // never completed with the next port's bytes.
    qint64 CutFrames() const { return m_nCutFrames; }
    // Bytes taken from the port so far.
    qint64 ReceivedCount() const { return m_nReceived; }

signals:
    void MotorStatusReported(int status, int state);
    void SpeedReported(float rpm);
    void DutyCycleReported(float percent);
    void DiagnosisStateReported(bool on, int marker, int state, char extra);
    // Sensorless record buffer.
    void RecordFlagsReceived(const QByteArray& flags);
    // Hall-sensor record buffer: the step times in timer counts.
    void RecordedCurveReceived(const QList<uint16_t>& stepTimes);
    // After every delivery of the port, with the number of bytes it held.
    void BytesReceived(int count);
    // A whole message from the board was handled (any type, known or not).
    void MessageReceived(int type);
    // A whole message from the board, handed over before the link acts on it: its type (the
    // header with the length cleared) and its data. Made only while someone listens.
    void MessageArriving(int type, const QByteArray& data);
    // A delivery of the port (or of a replay), before anything is done with it.
    void DeliveryArrived(const QByteArray& bytes);
    // The port's device went away; the port is closed already.
    void PortLost(const QString& text);

private:
    void OnComm();
    void StartClean();
    void DispatchLinkMessage();
    void DispatchSpeed();
    void DispatchControlValue();
    void DispatchRecordBuffer();
    void WriteRecordDump(const QList<uint16_t>& stepTimes);
    void DebugLine(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    template <class F>
    void Answer(F send);

    CMSComm* m_comm;
    CBLDCParameters& m_parameters;
    CLinkTraceSink* m_traces;
    CLinkFramer m_framer;
    uint64_t m_rs232Count = 0;
    qint64 m_nReceived = 0;
    qint64 m_nCutFrames = 0;
};
