#pragma once

#include "link/MotorCommands.h"
#include "serial/MSComm.h"

#include <QObject>
#include <QString>

#include <memory>

class CBLDCParameters;
class CClock;
class CLinkHealth;
class CLinkReconnect;
class CLinkTraceSink;
class CLinkTraffic;
class CMotorLink;

// The tool's end of the motor link for one parameter set: the serial control, the motor
// commands on it and, once listening, the link that pumps, traces and answers what the board
// says (CMotorLink) and the link's health as the user sees it (CLinkHealth). The desktop
// tool's Main page owns one, torquell-cli makes its own, and so do the tests.
//
// While it lives, the set's m_pComm is its control: the set's commands go to this port. It
// closes the port and lets go of the set when it goes.
class CBoardLink final : public QObject {
    Q_OBJECT
public:
    explicit CBoardLink(CBLDCParameters& set, QObject* parent = nullptr);
    ~CBoardLink() override;
    CBoardLink(const CBoardLink&) = delete;
    CBoardLink& operator=(const CBoardLink&) = delete;

    // From now on what the board says is decoded, traced into `traces` (none when null) and
    // answered as the tool does, and the link's health is followed on `clock` (the link's own
    // clock, UseClock, when null). Once only.
    void Listen(std::unique_ptr<CLinkTraceSink> traces, const CClock* clock = nullptr);
    // The clock of everything of the link that keeps time: the health and the reconnection
    // (tests give one they advance; it must outlive this).
    void UseClock(const CClock& clock);
    bool Listening() const { return m_link != nullptr; }

    CBLDCParameters& Parameters() const { return m_set; }
    CMSComm& Comm() { return m_comm; }
    const CMSComm& Comm() const { return m_comm; }
    CMotorCommands& Commands() { return m_commands; }
    // Null until Listen.
    CMotorLink* Link() const { return m_link.get(); }
    CLinkHealth* Health() const { return m_health.get(); }
    // Every byte both ways with its time (the link monitor, run files); null until Listen.
    CLinkTraffic* Traffic() const { return m_traffic.get(); }
    CLinkReconnect& Reconnect() const { return *m_reconnect; }

    // A lost port is tried again every second until it is back (the desktop tool); without,
    // a loss ends the link's work (the command line).
    void ReconnectWhenLost(bool reconnect);
    // For a command the user gives: a port that is not open (lost, or a choice that would not
    // open) is opened first and asked where its motor stands, as a port just chosen is. Throws
    // CPortError when it will not open.
    void EnsureOpen();

    // "COMn" (or n) becomes the set's port number; anything else is a device path opened in its
    // place. Returns what is wrong with a port number that no port can have, else an empty
    // text. The port opens at the next OpenCommPort.
    QString UsePort(const QString& nameOrDevice);
    // How the user knows the port: "COM1 (/dev/ttyUSB0)", or the device path given.
    QString PortLabel() const { return m_comm.PortLabel(); }
    // The device the next OpenCommPort opens (the set's COMn, or the device named in its place),
    // and its label as PortLabel gives it.
    QString DeviceToOpen() const;
    QString LabelToOpen() const;
    // Why a Start must not go to that device: its board holds a partial image (a download to it
    // was broken off), and a start would go into the loader. Empty when Start may go.
    QString StartRefusal() const;

    // Lets the bytes handed over leave (without the event loop: nothing else runs meanwhile)
    // for at most msecs, then closes the port. False when bytes were left behind.
    bool DrainAndClose(int msecs);

private:
    CBLDCParameters& m_set;
    const CClock* m_clock;
    CMSComm m_comm;
    CMotorCommands m_commands;
    std::unique_ptr<CLinkReconnect> m_reconnect;
    std::unique_ptr<CLinkTraceSink> m_traces;
    std::unique_ptr<CMotorLink> m_link;
    std::unique_ptr<CLinkHealth> m_health;
    std::unique_ptr<CLinkTraffic> m_traffic;
};
