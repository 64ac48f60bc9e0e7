#pragma once

#include "link/BoardLink.h"
#include "link/LinkHealth.h"
#include "link/MotorLink.h"
#include "platform/ui/PropertyPage.h"
#include "plots/SpeedHistory.h"
#include "plots/SpeedPlot.h"
#include "serial/MSComm.h"

#include <QList>
#include <QPointer>

#include <optional>

class CBLDCParameters;

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CLinkIndicator;
class CLinkLostNotice;
class CSpeedChartExport;
class CSpinButton;

// The "Main" page (template 110). It owns the board link of the sheet's parameter set (the
// serial control, and the link on it with the traces in the trace folder), which pumps,
// decodes and answers what the board says. It shows the motor status, speed, duty cycle and
// the speed chart, and lets the user pick the port, the direction and nudge the duty cycle.
class CBLDCMainPage final : public CPropertyPage {
    Q_OBJECT
public:
    explicit CBLDCMainPage(CBLDCParameters& parameters, QWidget* parent = nullptr);
    ~CBLDCMainPage() override;

    // What the link reports, shown here.
    void SetMotorStatus(int status, int state);
    void SetSpeed(float rpm);
    void SetDutyCycle(float percent);

    // Says in the Link box that the board holds a partial image (a download broken off), or
    // no more (a download completed).
    void ShowPartialImage(bool partial);

    // Lets what was sent leave, then closes the link port, when the sheet closes.
    void DestroyWindow();

    // The link of the page's set: the sheet's commands go through it.
    CBoardLink& BoardLink() { return m_boardLink; }

    CBLDCParameters& m_parameters;
    // Opens "rs232.txt" and "debug.txt" with the page.
    CBoardLink m_boardLink;
    CMSComm& m_comm;
    CMotorLink& m_link;
    CLinkHealth& m_health;
    CSpeedPlot m_speedPlot;
    int m_rxByteCount = 0;
    float m_speed = 0;
    bool m_bSpeedPlausible = true; // the last speed reported could be real

    // The controls, reached by id once the template is built.
    QComboBox* m_portList = nullptr;
    QRadioButton* m_clockwise = nullptr;
    QRadioButton* m_counterClockwise = nullptr;
    CSpinButton* m_spinFine = nullptr;
    CSpinButton* m_spinCoarse = nullptr;
    QLineEdit* m_actualSpeed = nullptr;
    QLineEdit* m_dutyCycle = nullptr;
    QGroupBox* m_stoppedGroup = nullptr;
    QGroupBox* m_runningGroup = nullptr;
    QCheckBox* m_userStop = nullptr;
    QCheckBox* m_hardwareStop = nullptr;
    QCheckBox* m_timeOut = nullptr;
    QCheckBox* m_positioning = nullptr;
    QCheckBox* m_accelerating = nullptr;
    QCheckBox* m_locked = nullptr;
    QLabel* m_rxCount = nullptr;

    // Beside the template, in the band on its right: the link's box with the device COMn opens,
    // the link's state and the "Ports..." button.
    CLinkIndicator* m_linkIndicator = nullptr;
    // Beside the sheet while the port is lost: what to check; it closes when the link is back.
    // Null until the first loss.
    QPointer<CLinkLostNotice> m_lossNotice;
    // Below the link's box: opens the link monitor (the sheet listens to LinkMonitorClicked).
    QPushButton* m_linkMonitorButton = nullptr;
    // Every tick of the chart, and the chart's right-click menu that saves it and them.
    CSpeedHistory m_speedHistory;
    CSpeedChartExport* m_chartExport = nullptr;

    // The port list's entries with the devices they open: "COM1 (ttyUSB0)", and "missing"
    // where the device is not there.
    void RefreshPortList();
    // The direction radios from the set.
    void RefreshDirection();
    // "Ports...": the devices present and which one each COMn opens.
    void OnPorts();

signals:
    void LinkMonitorClicked();

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void PreTranslateMessage(int message) override;

private:
    void OnComm(int count);
    void OnStatusBoxClicked();
    void OnDeltaposSpinFine(int delta);
    void OnDeltaposSpinCoarse(int delta);
    void OnClockwise();
    void OnCounterClockwise();
    void OnSelchangePort(int index);
    void UpdateSpeedPlot();
    void RecordSpeedHistory(bool known);
    void NudgeDutyCycle(int delta, float fraction);
    void BuildLinkBox();
    void ShowLinkDevice();
    void ShowLinkState();
    // Opens the port the parameter set names now, in place of the one open before.
    void OpenAnotherPort();
    // The port closed or was lost: the status boxes, speed and duty cycle go back to showing
    // nothing, as before the first status.
    void ClearBoardState();

    // What the port list shows now, so that a refresh rewrites only what changed.
    struct PortEntry {
        QString device;
        bool present = false;
        bool operator==(const PortEntry&) const = default;
    };
    QList<std::optional<PortEntry>> m_portEntries;

    int m_nTicks = 0;
    int m_nGapTicks = 0; // gap samples in a row on the chart
    bool m_bCleared = false; // after ClearBoardState, until the board reports a status
};
