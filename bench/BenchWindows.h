#pragma once

// What the benchmarks of windows share: a desktop-sized offscreen screen, and COM1 on a
// pseudo-terminal of their own that nobody answers.

#include "BenchSupport.h"

#include "boardsim/SimBoard.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"
#include "platform/Profile.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// The offscreen platform's own screen is 800 x 600, smaller than the sheet, which would then
// scroll: a common desktop screen instead, where the sheet shows whole. Call before the
// application object is made.
inline void UseDesktopScreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return;
    const QString screens = BenchFolder().filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1080,)"
                   R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
}

// COM1 on a pseudo-terminal of the benchmark's own: the sheet opens a port (as users see it
// start) without depending on, or sending to, a serial port of the machine. Nobody answers;
// Drain() reads away what was sent.
class CBenchTerminal final {
public:
    CBenchTerminal()
        : m_fd(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0 || !::ptsname(m_fd)) {
            Close();
            return;
        }
        Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), QString::fromLocal8Bit(::ptsname(m_fd)));
    }
    ~CBenchTerminal() { Close(); }
    CBenchTerminal(const CBenchTerminal&) = delete;
    CBenchTerminal& operator=(const CBenchTerminal&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    void Drain() const
    {
        char bytes[256];
        while (m_fd >= 0 && ::read(m_fd, bytes, sizeof bytes) > 0) {
        }
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The simulated board plugged in on COM1 and a parameter set at its defaults on COM1, every box
// answered OK; false, with the benchmark skipped, when no pseudo-terminal opens.
inline bool OpenBoardOnCom1(CSimBoard& board, CBLDCParameters& set, benchmark::State& state)
{
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    if (!board.Open()) {
        state.SkipWithError("no pseudo-terminal for the simulated board");
        return false;
    }
    Profile::WriteString(QStringLiteral("Ports"), QStringLiteral("COM1"), board.DevicePath());
    set.Load(QString());
    set.m_nComPort = 1;
    set.m_bModified = false;
    return true;
}
