#pragma once

#include "boardsim/SimBoard.h"
#include "link/BoardLink.h"
#include "link/FileTraces.h"
#include "link/LinkHealth.h"
#include "link/LinkTraceSink.h"
#include "link/MotorCommands.h"
#include "link/MotorLink.h"
#include "params/BLDCParameters.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "serial/MSComm.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QSerialPort>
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
inline void LoadDefaults(CBLDCParameters& set)
{
    Profile::WriteString(QString(), QLatin1String(Profile::kLastFilename), QString());
    set.Load(QString());
}

// The defaults saved as `name` in the working folder, for a command line to load; its path.
inline QString SaveDefaults(const QString& name)
{
    CBLDCParameters set;
    LoadDefaults(set);
    const QString path = TestEnv::WorkDir() + QLatin1Char('/') + name;
    set.Save(path);
    return path;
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

// A fence: a frame of a type the link never uses, which the board's firmware takes and does
// nothing with. The board decodes in the order the bytes came, so once it has decoded a fence
// sent after everything else, everything before it has arrived: a test sees that nothing more
// came without waiting for a while in case something does.
inline constexpr uint8_t kFenceType = 0x30;

inline QByteArray FenceBytes()
{
    return Bytes({0xFF, kFenceType});
}

inline size_t FenceCount(const CSimBoard& board)
{
    size_t count = 0;
    for (const CBoardFrame& frame : board.Frames())
        count += frame.type == kFenceType && frame.data.empty() ? 1 : 0;
    return count;
}

// The frames the board decoded, as BoardFrames gives them, without the tests' fences.
inline QStringList ToolFrames(const CSimBoard& board)
{
    QStringList lines;
    for (const CBoardFrame& frame : board.Frames())
        if (!(frame.type == kFenceType && frame.data.empty()))
            lines << QString::fromLatin1(FrameBytes(frame).toHex(' '));
    return lines;
}

// Sends a fence through `send` and pumps the event loop until the board has decoded it.
template <typename Send>
bool FenceThrough(const CSimBoard& board, Send send, int msecs = 5000)
{
    const size_t before = FenceCount(board);
    send();
    return QTest::qWaitFor([&] { return FenceCount(board) > before; }, msecs);
}

// Throws away what the board sent that nobody read (a running motor's reports while no port was
// open), so that the next program to open the device hears only what comes from then on. The
// board must send nothing more by itself (silent, or its motor stopped).
inline bool DiscardUnread(const CSimBoard& board)
{
    QSerialPort port(board.DevicePath());
    return port.open(QIODevice::ReadWrite) && port.clear(QSerialPort::Input);
}

// The same through a port of its own on the board's device, for a port that nobody in the test
// holds (the command line's, once it has ended). The board runs its link firmware.
inline bool FenceBoard(const CSimBoard& board, int msecs = 5000)
{
    if (board.GetMode() != CSimBoard::Mode::Firmware) {
        ADD_FAILURE() << "a fence needs the link firmware";
        return false;
    }
    QSerialPort port(board.DevicePath());
    if (!port.open(QIODevice::ReadWrite)) {
        ADD_FAILURE() << "no port for the fence: " << port.errorString().toStdString();
        return false;
    }
    return FenceThrough(board, [&] { port.write(FenceBytes()); }, msecs);
}

// The tool's end of the link as the desktop tool wires it, for a parameter set of its own (every
// setting at its default, COM1): the board link binds the set's port, sends through its motor
// commands, and listens as the tool does, with its traces in the working folder. The profile
// points COM1 at the simulated board when it is connected. The link's health reads `clock` when
// one is given (the test's, which must outlive the bench), else the system's.
class CLinkBench {
public:
    explicit CLinkBench(CMotorConfig motor = {}, const CClock* clock = nullptr)
        : board(motor)
        , boardLink(set)
        , comm(boardLink.Comm())
        , link(ListenAsTheTool(boardLink, clock))
        , health(*boardLink.Health())
        , recorder(link)
        , calls(recorder.calls)
    {
        LoadDefaults(set);
        set.m_nComPort = 1;
    }

    CSimBoard board;
    CBLDCParameters set;
    CBoardLink boardLink;
    CMSComm& comm;
    CMotorLink& link;
    CLinkHealth& health;
    CLinkRecorder recorder;
    QStringList& calls;

    // What the tool sends to the board on the bench's set.
    CMotorCommands& Commands() { return boardLink.Commands(); }

    // Plugs the board in and opens COM1 on it as the Main page does. With a stable path, COM1
    // names the board as a USB adapter's fixed name does: the same path after a replug.
    void Connect(bool stablePath = false)
    {
        if (stablePath)
            board.SetStablePath(TestEnv::WorkDir() + QStringLiteral("/ttyBoard"));
        QString error;
        ASSERT_TRUE(board.Open(&error)) << error.toStdString();
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), stablePath ? board.StablePath() : board.DevicePath());
        Commands().OpenCommPort();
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

    // Returns once everything the tool has sent so far has reached the board: a fence follows
    // it on the tool's port.
    bool Settle(int msecs = 5000)
    {
        return FenceThrough(board, [this] { Commands().SendFrame(kFenceType, 0, nullptr); }, msecs);
    }

    // The frames the board decoded from the tool, without the fences.
    QStringList Frames() const { return ToolFrames(board); }

private:
    static CMotorLink& ListenAsTheTool(CBoardLink& boardLink, const CClock* clock)
    {
        boardLink.Listen(std::make_unique<CFileTraces>(), clock);
        return *boardLink.Link();
    }
};
