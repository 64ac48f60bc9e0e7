#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QString>

class CBLDCParameters;
class CLinkReconnect;
class CMSComm;
class CMotorLink;

// Whether the board is there, as the user should see it: the port closed or lost, or open and
// the board answering, quiet, or not answering. "No answer" is a silence of SilenceMs while
// something is expected of the board: after the port opened and nothing came, after the tool
// sent something and nothing came back, or while the motor runs (it reports its speed about
// every 100 ms). A stopped board that was asked nothing may be quiet; that is not a fault. A
// lost port that the link tries again is "reconnecting" until it opens or the link gives up.
class CLinkHealth final : public QObject {
    Q_OBJECT
public:
    enum State { PortClosed, PortLost, Waiting, Answering, Quiet, NoAnswer, Reconnecting };
    static constexpr int kSilenceMs = 2000;

    // The clock tells the time of every event and of every Check (tests give one they advance).
    CLinkHealth(CMSComm& comm, CMotorLink& link, const CBLDCParameters& parameters,
                const CClock& clock = CClock::System(), QObject* parent = nullptr);

    // Looks again at the time that passed (the caller's tick).
    void Check();
    State Current() const { return m_state; }
    // Whether the board has said anything since the port was opened last.
    bool Answered() const { return m_nLastMessage >= 0; }
    // Why the port was lost, in the port's words.
    QString LostText() const { return m_strLost; }
    // Tests make the silence shorter, or give a clock of their own (which must outlive this).
    void SetSilenceMs(int ms) { m_nSilenceMs = ms; }
    void UseClock(const CClock& clock);
    // The link's way back after a loss (it must outlive this): a lost port shows as
    // reconnecting while it tries.
    void FollowReconnect(const CLinkReconnect& reconnect);

    // "Board answering", "No answer from the board", ...
    static QString Describe(State state);

signals:
    void StateChanged(CLinkHealth::State state);
    // The port closed or was lost (also on the way to another port): whatever was shown of the
    // board is stale.
    void LinkReset();

private:
    void OnOpenChanged(bool open);
    void OnPortLost(const QString& text);
    void OnMessage();
    void OnReconnecting(bool active);
    bool Lost() const { return m_state == PortLost || m_state == Reconnecting; }
    void SetState(State state);
    qint64 Now() const { return m_clock->NowMs(); }

    CMSComm& m_comm;
    const CBLDCParameters& m_parameters;
    const CClock* m_clock;
    const CLinkReconnect* m_reconnect = nullptr;
    State m_state = PortClosed;
    int m_nSilenceMs = kSilenceMs;
    qint64 m_nOpenedAt = 0;
    qint64 m_nLastMessage = -1;  // -1: nothing since the port opened
    qint64 m_nLastRequest = -1;  // when the tool last handed bytes to the port
    qint64 m_nHandedOver = 0;    // the port's count at the last look
    QString m_strLost;
};
