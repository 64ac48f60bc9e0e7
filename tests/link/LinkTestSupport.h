#pragma once

#include "boardsim/SimBoard.h"
#include "link/LinkPages.h"
#include "link/LinkReceiver.h"
#include "link/MSComm.h"
#include "link/ReceiveTrace.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

// Records what the receiver tells the pages, one readable line per call.
class CRecordingPages final : public CLinkPages {
public:
    QStringList calls;

    void SetMotorStatus(int status, int state) override
    {
        calls << QStringLiteral("SetMotorStatus(%1,%2)").arg(status).arg(state);
        theParameters.m_nMotorStatus = status; // as the Main page does
        theParameters.m_nMotorState = uint8_t(state);
    }
    void SetSpeed(float rpm) override { calls << QStringLiteral("SetSpeed(%1)").arg(double(rpm), 0, 'f', 2); }
    void SetDutyCycle(float percent) override
    {
        calls << QStringLiteral("SetDutyCycle(%1)").arg(double(percent), 0, 'f', 2);
    }
    void SetDiagnosisState(bool on, int marker, int state, char extra) override
    {
        calls << QStringLiteral("SetDiagnosisState(%1,%2,%3,%4)").arg(int(on)).arg(marker).arg(state).arg(int(uint8_t(extra)));
    }
    void SetRecordFlags(const uint8_t* data, int count) override
    {
        calls << QStringLiteral("SetRecordFlags(%1:%2)")
                     .arg(count)
                     .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(data), count).left(4).toHex(' ')));
    }
    void AddRecordedCurve(const uint16_t* values, int count) override
    {
        QStringList shown;
        for (int i = 0; i < std::min(count, 4); ++i)
            shown << QString::number(values[i]);
        calls << QStringLiteral("AddRecordedCurve(%1:%2)").arg(count).arg(shown.join(QLatin1Char(' ')));
    }
};

// Load without a file: every setting at its default, everything pending.
inline void LoadDefaults()
{
    Profile::WriteString(QString(), QLatin1String(Profile::kLastFilename), QString());
    theParameters.Load(QString());
}

inline QByteArray ReadFile(const QString& name)
{
    QFile file(TestEnv::WorkDir() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes.append(char(value));
    return bytes;
}

inline QByteArray FrameBytes(const CBoardFrame& frame)
{
    return QByteArray(1, char(frame.type)) + QByteArray(reinterpret_cast<const char*>(frame.data.data()), qsizetype(frame.data.size()));
}

// The frames the board decoded, as "type data..." hex lines.
inline QStringList BoardFrames(const CSimBoard& board)
{
    QStringList lines;
    for (const CBoardFrame& frame : board.Frames())
        lines << QString::fromLatin1(FrameBytes(frame).toHex(' '));
    return lines;
}

// The 0xC0 frame of one parameter write as the board decodes it, in hex.
inline QString ParameterFrame(int index, int subIndex, int value)
{
    const uint8_t bytes[] = {0xC0, uint8_t(index), uint8_t(subIndex >> 8), uint8_t(subIndex), uint8_t(value >> 8),
                             uint8_t(value)};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), 6).toHex(' '));
}

// What Start must send, in order, for the parameter set as it stands: the stop, mode and stop
// frames, the pending tables, the scalars when pending, the timer values and the start frame.
inline QStringList ExpectedStart()
{
    CBLDCParameters& p = theParameters;
    QStringList frames{QStringLiteral("00"),
                       QString::fromLatin1(Bytes({0x20, p.m_nBldcMode, p.m_bRecordMode, p.m_bDiagnosisMode,
                                                  p.m_bComparatorsMode})
                                               .toHex(' ')),
                       QStringLiteral("00")};
    const bool hall = p.m_nBldcMode == 0;
    CBLDCStates& states = p.m_states;
    states.UpdatePhaseStates(p.m_nBridgeConfiguration, p.m_nBridgeModulation);
    const int n = states.GetNbStates();
    if (states.m_bHallPatternsChanged && hall) {
        for (int i = 0; i < n; ++i)
            frames << ParameterFrame(0, i, states.GetHallPattern(i, true));
        for (int j = 0; j < n; ++j)
            frames << ParameterFrame(0, n + j, states.GetHallPattern(states.GetCounterClockwiseHallState(j), false));
    }
    if (states.m_bPWMPatternsChanged) {
        const std::vector<BEMFEntry> bemf = states.GetBEMFTable();
        for (int i = 0; i < n; ++i) {
            frames << ParameterFrame(1, i, states.GetPWMPattern(i)) << ParameterFrame(1, n + i, states.GetPWMPattern(states.GetCounterClockwisePWMState(i)));
            if (!hall)
                frames << ParameterFrame(12, i, bemf[size_t(i)].nChannel) << ParameterFrame(13, i, bemf[size_t(i)].nDirection);
        }
    }
    const int period = p.m_nTimer13Period;
    if (p.m_positioningRamp.m_bChanged) {
        for (int i = 0; i < 50; ++i)
            frames << ParameterFrame(2, i, p.m_positioningRamp.GetCompareValue(i, period));
        frames << ParameterFrame(3, 0, p.m_positioningRamp.GetStepLength());
    }
    CAcceleratingRamp& accelerating = p.m_acceleratingRamp;
    if (accelerating.m_bChanged) {
        if (hall && p.m_bRecordMode)
            frames << ParameterFrame(14, 0, accelerating.m_nNbPoints);
        if (!hall) {
            frames << ParameterFrame(5, 0, accelerating.m_nNbPoints);
            for (int i = 0; i < accelerating.m_nNbPoints; ++i)
                frames << ParameterFrame(4, i, i < int(accelerating.m_table.size()) ? accelerating.m_table[size_t(i)] : 0);
        }
    }
    if (p.m_rampUp.m_bChanged) {
        for (int i = 0; i < 50; ++i)
            frames << ParameterFrame(15, i, p.m_rampUp.GetCompareValue(i, period));
        frames << ParameterFrame(16, 0, p.m_rampUp.GetStepLength());
    }
    if (p.m_bSendScalars) {
        frames << ParameterFrame(6, 0, p.GetPassiveState()) << ParameterFrame(7, 0, p.m_nBridgeModulation)
               << ParameterFrame(8, 0, p.m_nBridgeConfiguration) << ParameterFrame(9, 0, p.m_nLockingEvents)
               << ParameterFrame(10, 0, p.m_nNonSamplingEvents) << ParameterFrame(11, 0, p.m_bMotorDirection);
    }
    frames << ParameterFrame(17, 0, period) << ParameterFrame(18, 0, p.m_nTimer13Divider) << ParameterFrame(19, 0, 0) << QStringLiteral("10");
    return frames;
}

// The program's end of the link as the desktop tool wires it: the parameter set sends through a
// serial control on COM1, which the profile points at the simulated board; what arrives goes
// through the receive trace to the receiver, as the Main page does it.
class CLinkBench {
public:
    CSimBoard board;
    CMSComm comm;
    CRecordingPages pages;
    std::unique_ptr<CLinkReceiver> receiver;

    explicit CLinkBench(CMotorConfig motor = {})
        : board(motor)
    {
        TestEnv::Messages().Clear();
        theParameters.m_nMotorStatus = 0;
        receiver = std::make_unique<CLinkReceiver>(&pages);
        QObject::connect(&comm, &CMSComm::OnComm, &comm, [this] {
            if (comm.GetCommEvent() != CMSComm::comEvReceive)
                return;
            const QByteArray input = comm.GetInput().toByteArray();
            for (const char byte : input) {
                ReceiveTrace::Write(uint8_t(byte));
                receiver->ProcessLinkByte(uint8_t(byte));
            }
        });
        theParameters.m_pComm = &comm;
        theParameters.m_nComPort = 1;
    }

    ~CLinkBench() { theParameters.m_pComm = nullptr; }

    // Plugs the board in and opens COM1 on it as the Main page does.
    void Connect()
    {
        QString error;
        ASSERT_TRUE(board.Open(&error)) << error.toStdString();
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), board.DevicePath());
        theParameters.OpenCommPort();
        ASSERT_TRUE(comm.GetPortOpen());
    }

    // Pumps the event loop until the board decoded at least n frames.
    bool WaitForFrames(size_t n, int msecs = 5000)
    {
        return QTest::qWaitFor([&] { return board.Frames().size() >= n; }, msecs);
    }

    bool WaitForCall(const QString& call, int msecs = 5000)
    {
        return QTest::qWaitFor([&] { return pages.calls.contains(call); }, msecs);
    }

    QStringList Frames() const { return BoardFrames(board); }
};
