#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

class CMSComm;
class CMotorLink;

enum class LinkDirection : uint8_t {
    Received, // from the board
    Sent,     // to the board
};

// Every byte of one board link both ways, with its time: what the link monitor lists and a run
// file keeps. Sent bytes are taken where they are handed to the port, received ones where the
// port delivers them to the link, before the link acts on them. Times are microseconds on the
// traffic's own clock.
//
// A replay plays a run file through here (BeginPlayback): its bytes and port events then carry
// the run's own times, and the playback port's opening and closing are not the board's.
class CLinkTraffic final : public QObject {
    Q_OBJECT
public:
    CLinkTraffic(CMSComm& comm, CMotorLink& link, const CClock& clock = CClock::System(), QObject* parent = nullptr);

    // The time now: the clock's, or in a replay the time of the run's last event.
    qint64 NowUs() const;
    // Whether the port is open, since when and by which name ("COM1 (/dev/ttyUSB0)").
    bool IsOpen() const { return m_bOpen; }
    qint64 OpenedAtUs() const { return m_nOpenedAt; }
    const QString& PortLabel() const { return m_strLabel; }

    // --- replay
    void BeginPlayback();
    bool InPlayback() const { return m_bPlayback; }
    // The time of what comes next (the received bytes fed to the link).
    void SetPlaybackTime(qint64 us) { m_nPlaybackTime = us; }
    void PlaybackOpened(const QString& label, qint64 us);
    void PlaybackClosed(qint64 us);
    // Bytes the tool sent then: shown, never sent again.
    void PlaybackSent(const QByteArray& bytes, qint64 us);

signals:
    void Traffic(LinkDirection direction, const QByteArray& bytes, qint64 us);
    void PortOpened(const QString& label, qint64 us);
    void PortClosed(qint64 us);

private:
    void OnOpenChanged(bool open);
    void Opened(const QString& label, qint64 us);
    void Closed(qint64 us);

    CMSComm& m_comm;
    const CClock& m_clock;
    bool m_bPlayback = false;
    qint64 m_nPlaybackTime = 0;
    bool m_bOpen = false;
    qint64 m_nOpenedAt = 0;
    QString m_strLabel;
};
