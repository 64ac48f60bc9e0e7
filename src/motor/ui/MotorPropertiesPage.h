#pragma once

#include "params/SettingRanges.h"
#include "plots/PlotCurve.h"
#include "plots/RampPlot.h"
#include "platform/ui/PropertyPage.h"

#include <QColor>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class CBLDCParameters;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The "Motor Properties" page (template 109): positioning ramp, ramp-up, accelerating table and
// the recorded runs, with the duty-cycle plot (1011) and the speed plot (1031). The page keeps
// no copy of the settings: every edit writes straight into its parameter set, marks what must
// go to the board and that the set is modified, and the page rewrites its controls from the set.
class CBLDCMotorPropertiesPage final : public CPropertyPage {
    Q_OBJECT
public:
    static constexpr int kMaxNbPoints = Ranges::kMaxPagePoints;
    static inline const QColor kTableColor{0, 0, 255};
    static inline const QColor kRecordedColor{255, 64, 64};
    static constexpr int kTableWidth = 3;
    static constexpr int kRecordedWidth = 1;

    explicit CBLDCMotorPropertiesPage(CBLDCParameters& parameters, QWidget* parent = nullptr);
    ~CBLDCMotorPropertiesPage() override;

    // From the link's receiver: the flags of a sensorless record buffer (segment i of the table
    // curve is drawn dotted where data[i] is 0), the step times of a Hall-sensor record. The
    // arrays are valid during the call only.
    void SetRecordFlags(const uint8_t* data, int count);
    void AddRecordedCurve(const uint16_t* values, int count);

    // Rewrites every control from the set; each text set runs its change handler as if
    // the user had typed it, so the set ends as the page shows it (the point count clamped).
    void RefreshControls();
    void UpdateDutyCurve();
    void UpdateSpeedCurve();

    // Saving what the speed plot shows: the picture, and the time and speed of every curve.
    // The suggested names follow the parameter file ("motor.parameters" gives "motor.png").
    QString SuggestedExportPath(const QString& extension) const;
    bool SavePlotImage(const QString& path);
    bool SaveCurvesCsv(const QString& path);

    // The controls, members in the template's binding order.
    QLineEdit* m_editNonSampledEvents = nullptr;
    CRampPlot m_plotSpeed;
    QLineEdit* m_editRampUpStart = nullptr;
    QLineEdit* m_editRampUpTime = nullptr;
    QLineEdit* m_editRampUpEnd = nullptr;
    CRampPlot m_plotDuty;
    QLineEdit* m_editNbPoints = nullptr;
    QLineEdit* m_editSettlingTime = nullptr;
    QLineEdit* m_editLockingEvents = nullptr;
    QLineEdit* m_editEndDutyCycle = nullptr;
    QComboBox* m_comboProfile = nullptr;
    CPlotCurveArray m_speedCurves;
    CPlotCurveArray m_dutyCurves;
    bool m_bInitialized = false;

    // Beside the template's controls, in its free room below "Clear Table".
    QPushButton* m_exportButton = nullptr;
    // The menu of the speed plot's right-click and of the export button, while it is open.
    QMenu* ActiveExportMenu() const { return m_exportMenu; }
    // Beside the speed plot: "Table from recorded run N (the file's table was replaced)" while
    // the table is a recorded run that took the place of the loaded file's; hidden otherwise.
    QLabel* m_recordedRun = nullptr;

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void PreTranslateMessage(int message) override;

private:
    void OnSelchangeProfile();
    void OnChangeEndDutyCycle();
    void OnChangeSettlingTime();
    void OnChangeLockingEvents();
    void OnChangeNbPoints();
    void OnChangeRampUpEnd();
    void OnChangeRampUpTime();
    void OnChangeRampUpStart();
    void OnClearCurves();
    void OnUseCurves();
    void OnClearTable();
    // Another table (the last recorded run, or the default): it goes to the board, the speed plot
    // shows it, and the set is modified.
    void TableReplaced();
    void OnChangeNonSampledEvents();
    void OnNbPointsEditingFinished();

    // The edits' number into the set when it is in the setting's range; out of range, or no
    // number, the value stays, and a number out of range marks the edit as held.
    void TakeFloat(QLineEdit* edit, Ranges::Setting setting, float& target);
    void TakeInt(QLineEdit* edit, Ranges::Setting setting, int& target);
    // Once an edit is left: a number out of range that the set does not hold gives way to the
    // value the edit had before the user began typing, with a message naming the field and its
    // range.
    void RefuseOutOfRange(QLineEdit* edit, Ranges::Setting setting, bool integer);
    // The setting's value at the first keystroke of an edit, kept until the edit is left.
    void NoteEditStart(const QLineEdit* edit, Ranges::Setting setting);
    void ShowHeld(QLineEdit* edit, Ranges::Setting setting, bool held);
    void SetValue(Ranges::Setting setting, double value);

    // The export button and the recorded-run line, in the template's free room (MotorPageExport.cpp).
    void AddFreeRoomControls();
    void ShowExportMenu(const QPoint& globalPos);
    void OnSavePlotImage();
    void OnSaveCurvesCsv();

    // One curve point per step time: cumulative time in seconds, speed in rpm.
    void AppendStepTimes(CPlotCurve& curve, const uint16_t* values, size_t count) const;

    CBLDCParameters& m_parameters;

    // The table as it stood when the user began typing a new point count: each keystroke
    // resizes from it, so passing through "1" on the way to "150" loses no step time.
    std::optional<std::vector<uint16_t>> m_tableBeforeNbPoints;
    std::map<const QLineEdit*, double> m_valueBeforeEdit;
    // The page writes the set's own values into its edits: no edit of the user's begins.
    bool m_bRefreshing = false;
    QMenu* m_exportMenu = nullptr;
};
