#pragma once

#include "boardsim/SimBoard.h"
#include "link/FileTraces.h"
#include "link/LinkTraceSink.h"
#include "link/MSComm.h"
#include "link/MotorLink.h"
#include "params/BLDCParameters.h"
#include "platform/Profile.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Listens to a link's signals and keeps one readable line per report.
class CLinkRecorder final {
public:
    QStringList calls;

    explicit CLinkRecorder(CMotorLink& link)
    {
        QObject::connect(&link, &CMotorLink::MotorStatusReported, &m_context, [this](int status, int state) {
            calls << QStringLiteral("SetMotorStatus(%1,%2)").arg(status).arg(state);
        });
        QObject::connect(&link, &CMotorLink::SpeedReported, &m_context, [this](float rpm) {
            calls << QStringLiteral("SetSpeed(%1)").arg(double(rpm), 0, 'f', 2);
        });
        QObject::connect(&link, &CMotorLink::DutyCycleReported, &m_context, [this](float percent) {
            calls << QStringLiteral("SetDutyCycle(%1)").arg(double(percent), 0, 'f', 2);
        });
        QObject::connect(&link, &CMotorLink::DiagnosisStateReported, &m_context,
                         [this](bool on, int marker, int state, char extra) {
                             calls << QStringLiteral("SetDiagnosisState(%1,%2,%3,%4)")
                                          .arg(int(on))
                                          .arg(marker)
                                          .arg(state)
                                          .arg(int(uint8_t(extra)));
                         });
        QObject::connect(&link, &CMotorLink::RecordFlagsReceived, &m_context, [this](const QByteArray& flags) {
            calls << QStringLiteral("SetRecordFlags(%1:%2)").arg(flags.size()).arg(QString::fromLatin1(flags.left(4).toHex(' ')));
        });
        QObject::connect(&link, &CMotorLink::RecordedCurveReceived, &m_context, [this](const QList<uint16_t>& steps) {
            QStringList shown;
            for (qsizetype i = 0; i < std::min<qsizetype>(steps.size(), 4); ++i)
                shown << QString::number(steps[i]);
            calls << QStringLiteral("AddRecordedCurve(%1:%2)").arg(steps.size()).arg(shown.join(QLatin1Char(' ')));
        });
    }

private:
    QObject m_context;
};

// Traces kept in memory, for tests that look at what the link writes without files.
class CMemoryTraces final : public CLinkTraceSink {
public:
    QByteArray receive, bytes, debug, dump;
    int dumps = 0;
    int messages = 0;

    void ReceiveTrace(QByteArrayView text) override { receive += text; }
    void ByteTrace(QByteArrayView text) override { bytes += text; }
    void DebugLine(QByteArrayView line) override { debug += line; }
    void RecordDump(QByteArrayView text) override
    {
        dump = text.toByteArray();
        ++dumps;
    }
    void MessageDone() override { ++messages; }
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

// The frames a Start puts on the wire for a known parameter file, as the board decodes them:
// tests/link/golden/<name>.frames, one "type data..." hex line per frame.
inline QStringList GoldenFrames(const char* name)
{
    QFile file(QStringLiteral(TORQUELL_SOURCE_DIR "/tests/link/golden/") + QLatin1String(name) + QStringLiteral(".frames"));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no golden frames " << name;
        return {};
    }
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The tool's end of the link as the desktop tool wires it: the parameter set sends through a
// serial control on COM1, which the profile points at the simulated board, and the tool's link
// (CMotorLink, with its traces in the working folder) pumps and answers what comes back.
class CLinkBench {
public:
    CSimBoard board;
    CMSComm comm;
    CFileTraces traces;
    CMotorLink link{&comm, theParameters, &traces};
    CLinkRecorder recorder{link};
    QStringList& calls = recorder.calls;

    explicit CLinkBench(CMotorConfig motor = {})
        : board(motor)
    {
        // A fresh parameter set, whatever ran before.
        TestEnv::Messages().Clear();
        LoadDefaults();
        theParameters.m_nMotorStatus = 0;
        theParameters.m_nMotorState = 0;
        theParameters.m_nControlValue = 0;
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
        return QTest::qWaitFor([&] { return calls.contains(call); }, msecs);
    }

    QStringList Frames() const { return BoardFrames(board); }
};
