#pragma once

#include "telemetry/RecordedRun.h"
#include "telemetry/TelemetryTrace.h"

#include <QElapsedTimer>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <memory>
#include <vector>

class CBLDCParameters;
class CBoardLink;
class CTelemetryRecorder;
class QCPAbstractItem;
class QCPGraph;
class QCPItemRect;
class QCPItemStraightLine;
class QCPItemText;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QCustomPlot;
class QLabel;
class QPushButton;
class QSlider;

// What the Telemetry window asks of a replay: where it is, and to pause, go on and seek.
class CReplayControl {
public:
    virtual ~CReplayControl() = default;
    virtual double DurationSeconds() const = 0;
    virtual double PositionSeconds() const = 0;
    virtual bool Playing() const = 0;
    virtual void SetPlaying(bool playing) = 0;
    // Plays up to the time (from the run's beginning) at once; a time before the position
    // plays the run again from its beginning.
    virtual void Seek(double seconds) = 0;
};

// The Telemetry window: speed, duty cycle and motor status of the live run on one axis of
// seconds since Start, with recorded runs laid beside it, aligned at Start or Locked. It is a
// window of its own beside the sheet, never modal, made with the sheet and recording from
// then on whether it shows or not; the plot follows every 100 ms and draws at most a few
// points a pixel, however many it holds.
class CTelemetryWindow final : public QWidget {
    Q_OBJECT
public:
    static QKeySequence Key();
    static constexpr int kTickMs = 100;

    // The link must listen already; both it and the set outlive the window.
    CTelemetryWindow(CBoardLink& link, CBLDCParameters& set, QWidget* parent = nullptr);
    ~CTelemetryWindow() override;

    void ShowBeside(QWidget* beside);
    // What a tick does: takes what came and draws it.
    void Refresh();

    // A replay: a bar with its position, elapsed and total time, play/pause and a slider.
    void SetReplayControl(CReplayControl* control);

    // Runs beside the live one.
    bool OpenRun(const QString& path); // tells the user why when it cannot be read
    void AddRun(RecordedRun run);
    void ShowRecordedAccelerations();
    void ClearRuns();
    const std::vector<RecordedRun>& Runs() const { return m_runs; }
    void SetAlign(CTelemetryTrace::Align align);
    CTelemetryTrace::Align AlignAt() const { return m_align; }

    void SetPaused(bool paused);
    bool Paused() const;
    void SetFollow(bool follow);
    bool Following() const;
    // The visible time range, in seconds.
    void SetTimeRange(double from, double to);

    // The values at a time of the axis, as the cursor reads them.
    QString ReadoutAt(double seconds) const;
    void SetCursor(double seconds);

    bool SavePng(const QString& path);
    bool SavePdf(const QString& path);
    // The records of the visible range, every run shown.
    bool SaveCsv(const QString& path);
    QByteArray VisibleCsv() const;

    CTelemetryTrace& Live() { return m_live; }
    QCustomPlot* Plot() const { return m_plot; }
    QCPGraph* LiveSpeedGraph() const { return m_speedGraph; }
    QCPGraph* LiveDutyGraph() const { return m_dutyGraph; }
    QCPGraph* RunSpeedGraph(size_t run) const;
    // The status bands and stop markers drawn, oldest first.
    QStringList StatusMarkers() const { return m_markerLabels; }
    bool DarkScheme() const { return m_bDark; }
    // The longest time between two ticks so far, in milliseconds.
    qint64 LongestTickGapMs() const { return m_nLongestGapMs; }
    void ResetTickGap() { m_nLongestGapMs = 0; m_sinceTick.restart(); }

    QPushButton* m_pauseButton = nullptr;
    QCheckBox* m_followBox = nullptr;
    QComboBox* m_alignBox = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_accelerationsButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QLabel* m_readout = nullptr;
    QWidget* m_replayBar = nullptr;
    QPushButton* m_playButton = nullptr;
    QSlider* m_positionSlider = nullptr;
    QLabel* m_positionLabel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The controls, top to bottom; the plot's part lives with its drawing (TelemetryPlot.cpp).
    void BuildControls();
    QHBoxLayout* BuildToolBar();
    void BuildPlot();
    void BuildReplayBar();
    void ApplyTheme();
    void OnTick();
    // Draws what came since the last time; false when only a whole Rebuild() can.
    bool Update();
    void Rebuild();
    void NameLiveGraphs();
    bool AddNewPoints(QCPGraph* graph, const std::deque<CTelemetryTrace::Point>& points, uint64_t added, uint64_t& drawn,
                      double* top);
    // The bands of the live run; with none, those of the first run laid beside it.
    const CTelemetryTrace& StatusTrace() const;
    void DrawStatus(const CTelemetryTrace& trace, bool whole);
    // Where the band of a status ends, in seconds on the plot.
    double BandEnd(const CTelemetryTrace& trace, uint64_t index) const;
    void AddMarker(const CTelemetryTrace& trace, uint64_t index);
    void RemoveMarkers();
    void FitValueAxes();
    void ShowReplayPosition();
    void OnOpenRuns();
    void OnExport();
    QString TimeLabel() const;

    CBoardLink& m_link;
    CBLDCParameters& m_set;
    CTelemetryTrace m_live;
    std::unique_ptr<CTelemetryRecorder> m_recorder;
    std::vector<RecordedRun> m_runs;
    CTelemetryTrace::Align m_align = CTelemetryTrace::Align::Start;
    CReplayControl* m_replay = nullptr;

    QCustomPlot* m_plot = nullptr;
    QCPGraph* m_speedGraph = nullptr;
    QCPGraph* m_dutyGraph = nullptr;
    std::vector<QCPGraph*> m_runGraphs; // speed, duty for each run
    QCPItemStraightLine* m_cursor = nullptr;
    QStringList m_markerLabels;

    // What the plot holds already, so that a tick adds only what came since: the live records
    // drawn (as counted by the trace), the origin they were drawn from, the highest speeds.
    struct Marker {
        uint64_t index = 0; // among the statuses ever added to its trace
        QCPItemText* tag = nullptr;
        QCPAbstractItem* mark = nullptr; // the band, or the line of a stop
        QCPItemRect* band = nullptr;
    };
    std::deque<Marker> m_markers; // alongside m_markerLabels
    const CTelemetryTrace* m_markedTrace = nullptr;
    uint64_t m_nMarkedStatuses = 0;
    uint64_t m_nDrawnSpeeds = 0;
    uint64_t m_nDrawnDuties = 0;
    qint64 m_nDrawnOriginUs = 0;
    double m_liveTop = 0;
    double m_runsTop = 0;

    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_nLongestGapMs = 0;
    uint64_t m_nDrawnRevision = UINT64_MAX;
    bool m_bDirty = true;
    bool m_bDark = false;
    bool m_bPlaced = false;
    bool m_bSeeking = false;
};
