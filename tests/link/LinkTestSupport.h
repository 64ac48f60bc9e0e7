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

    // The frames the board decoded, as "type data..." hex lines.
    QStringList Frames() const
    {
        QStringList lines;
        for (const CBoardFrame& frame : board.Frames())
            lines << QString::fromLatin1(FrameBytes(frame).toHex(' '));
        return lines;
    }
};
