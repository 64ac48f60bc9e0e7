#pragma once

#include "record/FrameLog.h"
#include "record/RunFile.h"

#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include <memory>

class CBLDCDebugPage;
class CBLDCParameters;
class CBoardLink;
class CFrameListModel;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;

// The link monitor: a window of its own beside the sheet, never modal, that shows what crosses
// the board link. On top the Debug page, below it every frame both ways (time since the port
// opened, direction, meaning, bytes; bytes outside frames as such), which the user can pause,
// clear, filter by kind, save as text and record into a run file. It is made with the sheet and
// fed from then on, whether it shows or not; the list, its status and the Debug page follow the
// link every half second while it shows, in one step however many frames came. Every step with
// new rows repaints the whole list (the view does on any insertion), so the steps are few: a
// running motor's ten frames a second then cost about what they show.
class CLinkMonitorWindow final : public QWidget {
    Q_OBJECT
public:
    // What opens it (the sheet's shortcut) and, from inside it, puts it away again.
    static QKeySequence Key();
    static constexpr int kRefreshMs = 500;

    // The link must listen already; both it and the set outlive the window. `parent` is the
    // sheet: the window stays usable while the sheet is modal.
    CLinkMonitorWindow(CBoardLink& link, CBLDCParameters& set, QWidget* parent = nullptr);
    ~CLinkMonitorWindow() override;

    // Shows it (beside `beside` the first time) and brings it to the front.
    void ShowBeside(QWidget* beside);
    // Follows the log now, as the timer does.
    void Refresh();
    // A replay: a banner above everything says so.
    void ShowBanner(const QString& text);

    // The list as text, as Save as Text writes it: the rows shown, one line each.
    QString ListText() const;
    bool SaveText(const QString& path);
    // Records every byte both ways into a run file from now on; false (told to the user) when
    // the file cannot be written.
    bool StartRecording(const QString& path);
    void StopRecording();
    bool Recording() const;

    CFrameLog& Log() { return m_log; }
    CBLDCDebugPage* DebugPage() const { return m_pDebugPage; }
    CFrameListModel* Model() const { return m_pModel; }
    QTableView* View() const { return m_pView; }
    QMenu* FilterMenu() const { return m_pFilterMenu; }

    QLabel* m_banner = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QToolButton* m_filterButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_recordButton = nullptr;
    QPushButton* m_telemetryButton = nullptr;
    QLabel* m_status = nullptr;
    quint64 m_nStatusEnd = 0;       // the log's end when the status was last set
    bool m_bStatusRecording = false; // and whether a recording ran then
    QString m_statusText;            // whole; the label may show it shortened

signals:
    // The user asks for the Telemetry window.
    void TelemetryClicked();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildFrameList();
    void OnSaveText();
    void OnRecord(bool on);
    void OnFilterChanged();
    void ShowStatus();

    CBLDCParameters& m_set;
    CFrameLog m_log;
    CBLDCDebugPage* m_pDebugPage = nullptr;
    CFrameListModel* m_pModel = nullptr;
    QTableView* m_pView = nullptr;
    QMenu* m_pFilterMenu = nullptr;
    const CLinkTraffic& m_traffic;
    std::unique_ptr<CRunFileWriter> m_recorder;
    QTimer m_refresh;
    bool m_bPlaced = false;
};
