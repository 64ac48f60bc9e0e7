#pragma once

#include "params/SettingRanges.h"
#include "platform/ui/PropertyPage.h"
#include "system/ui/PhaseDiagram.h"
#include "system/ui/StatesDiagram.h"
#include "system/ui/StatesListCtrl.h"

#include <optional>

class CBLDCParameters;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class CSpinButton;

// The "System Properties" page (template 133): bridge configuration and modulation, inactive
// levels, driver, PWM frequency, clock, operating mode with its variants, pole pairs, and the
// views of the commutation table. Every edit goes straight into the parameter set with its
// pending flag, and the page then rewrites all its controls from the set: the radios are
// groups of their own and stay exclusive only through that rewrite.
class CBLDCSystemPropertiesPage final : public CPropertyPage {
    Q_OBJECT
public:
    // The table's stored form keeps one bit per state in a 32-bit word.
    static constexpr int kMaxStates = Ranges::kMaxStates;

    explicit CBLDCSystemPropertiesPage(CBLDCParameters& parameters, QWidget* parent = nullptr);

    // The board's diagnosis report (or all zero to clear it): the state list's highlight,
    // shown at once while the page is visible, else at the next refill.
    void SetDiagnosisState(bool on, int marker, int state, char extra);

    // Rewrites every control from the parameter set.
    void RefreshControls();

    bool m_bVisible = false;
    bool m_bInitialized = false;
    // The frequency before the first keystroke of the user's edit, until the edit is left.
    std::optional<int> m_pwmBeforeEdit;

    CBLDCParameters& m_parameters;
    CStatesListCtrl m_statesList{m_parameters};
    CStatesDiagram m_statesDiagram{m_parameters};
    CPhaseDiagram m_phaseDiagram{m_parameters};

    // The controls, reached by id once the template is built.
    QLineEdit* m_nbStates = nullptr;
    CSpinButton* m_nbStatesSpin = nullptr;
    QRadioButton* m_modulationLow = nullptr;
    QRadioButton* m_modulationHigh = nullptr;
    QRadioButton* m_inactiveHighSideHigh = nullptr;
    QRadioButton* m_inactiveHighSideLow = nullptr;
    QRadioButton* m_inactiveLowSideHigh = nullptr;
    QRadioButton* m_inactiveLowSideLow = nullptr;
    QRadioButton* m_hallSensors = nullptr;
    QRadioButton* m_sensorless = nullptr;
    QCheckBox* m_record = nullptr;
    QCheckBox* m_comparators = nullptr;
    QCheckBox* m_diagnosis = nullptr;
    QLineEdit* m_polePairs = nullptr;
    CSpinButton* m_polePairsSpin = nullptr;
    QLineEdit* m_pwmFrequency = nullptr;
    CSpinButton* m_pwmFrequencySpin = nullptr;
    QRadioButton* m_clock10667 = nullptr;
    QRadioButton* m_clock10 = nullptr;
    QRadioButton* m_driverZelgate = nullptr;
    QRadioButton* m_driverStandard = nullptr;
    QRadioButton* m_bridgeInverted = nullptr;
    QRadioButton* m_bridgeNormal = nullptr;

protected:
    bool OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void PreTranslateMessage(int message) override;

private:
    // The common end of every handler: the set is modified and the page shows it.
    void Changed();
    // A setting the board takes with its scalars (modulation, inactive levels): they go again.
    void SetScalar(int& setting, int value);

    void OnDeltaposStates(int delta);
    void OnModulationHighSide();
    void OnModulationLowSide();
    void OnSensorless();
    void OnHallSensors();
    void OnInactiveHighSideHigh();
    void OnInactiveHighSideLow();
    void OnInactiveLowSideHigh();
    void OnInactiveLowSideLow();
    void OnRecord();
    void OnDeltaposPolePairs(int delta);
    void OnDeltaposPwmFrequency(int delta);
    void OnChangePwmFrequency();
    void OnEditingFinishedPwmFrequency();
    void OnComparators();
    void OnClock10667();
    void OnClock10();
    void OnDriverStandard();
    void OnDriverZelgate();
    void OnBridgeNormal();
    void OnBridgeInverted();
    void OnDiagnosis();
    void SendTimerValuesIfRunning();
    // A spin's new value when it is in the setting's range, or on the way back into it; else
    // a message names the field and its range, and the value stays.
    bool StepInRange(Ranges::Setting setting, long long value);
    // A clock at which the PWM frequency still has a Timer13 period; else a message, and the
    // clock stays.
    bool ClockMakesPwmFrequency(const QString& clock);
};
