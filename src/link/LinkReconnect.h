#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QString>
#include <QTimer>

class CBLDCParameters;
class CMSComm;
class CMotorCommands;

// Brings a lost port back without a click: while the device the link had is gone (cable
// pulled, adapter unplugged), it tries that same device again every kRetryMs; once the port
// opens it sends the start-up message, so that the board says where its motor stands. It gives
// up when the port opens by other means or another port or device is chosen. Off until
// enabled: a command-line run ends on a loss instead.
class CLinkReconnect final : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 1000;

    // The clock tells when a retry is due (tests give one they advance, and call Check).
    CLinkReconnect(CMSComm& comm, CMotorCommands& commands, const CBLDCParameters& set,
                   const CClock& clock = CClock::System(), QObject* parent = nullptr);

    void SetEnabled(bool enabled);
    bool Enabled() const { return m_bEnabled; }
    // A lost port is being tried again.
    bool Active() const { return m_bActive; }
    // Tries the port when a retry is due. Its own timer calls it while active.
    void Check();
    // Stops trying (the link closes, or the user chose another port).
    void Cancel();
    // A clock of the test's own, which must outlive this.
    void UseClock(const CClock& clock);

signals:
    void ActiveChanged(bool active);
    // The port is open again and the start-up message went out.
    void Reconnected();

private:
    void OnPortLost();
    void SetActive(bool active);
    bool SamePortChosen() const;
    qint64 Now() const { return m_clock->NowMs(); }

    CMSComm& m_comm;
    CMotorCommands& m_commands;
    const CBLDCParameters& m_set;
    const CClock* m_clock;
    QTimer m_timer;
    bool m_bEnabled = false;
    bool m_bActive = false;
    qint64 m_nLastTry = 0;
    // The port as it was when it was lost: the one to try again.
    int m_nComPort = 0;
    QString m_strDevice;
    QString m_strDevicePath;
};
