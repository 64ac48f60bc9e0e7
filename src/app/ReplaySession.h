#pragma once

#include "record/RunReplayer.h"
#include "telemetry/ui/TelemetryWindow.h"

#include <QObject>
#include <QString>

#include <memory>

class CBLDCParameters;
class CBLDCSheet;
class QLabel;

// The desktop tool playing a run file (torquell --replay): the sheet's board link is put in
// playback before the sheet shows, so its port opens no device and nothing is sent (Start,
// Reset, the spin buttons and the link's own answers go nowhere; Reload T452 says why), a
// banner on the sheet and on the link monitor says that this is a replay, and the run plays
// into the link as if the board spoke: the status boxes, speed, chart, recorded curves and the
// monitor follow.
//
// The Telemetry window plots it on the run's own time and may pause it and seek in it.
class CReplaySession final : public QObject, public CReplayControl {
    Q_OBJECT
public:
    // Reads the run file and puts the set on the settings the run was recorded with (else on
    // those of the last file): the pages show them, saving them asks for a file. False, with
    // what is wrong, when the file is no run file.
    static bool LoadRun(const QString& path, CBLDCParameters& set, RunFile& run, QString* error);

    // Make it before the sheet shows; `path` names the run file. speed: 1 as it happened,
    // 4 four times faster, 0 as fast as the window keeps up.
    CReplaySession(CBLDCSheet& sheet, RunFile run, const QString& path, double speed);
    ~CReplaySession() override;

    // Shows the monitor and the Telemetry window beside the sheet and plays, once the event
    // loop runs.
    void Start();
    CRunReplayer& Replayer() { return *m_replayer; }
    QLabel* Banner() const { return m_banner; }
    QString BannerText() const;

    // Where the replay stands on the run's own time, from its beginning.
    double DurationSeconds() const override;
    double PositionSeconds() const override;
    bool Playing() const override;
    void SetPlaying(bool playing) override;
    // Forward, the records up to the time play at once; back, the run is read again and
    // played from its beginning up to there.
    void Seek(double seconds) override;

private:
    void ShowBanner();
    void Watch(CRunReplayer& replayer);

    CBLDCSheet& m_sheet;
    QString m_strName;
    QString m_strPath;
    qint64 m_nDurationUs = 0;
    double m_speed;
    std::unique_ptr<CRunReplayer> m_replayer;
    QLabel* m_banner = nullptr;
};
