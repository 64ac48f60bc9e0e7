#include "system/ui/SystemPropertiesPage.h"

#include "link/MotorCommands.h"
#include "link/PortCommand.h"
#include "params/BLDCParameters.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/WindowMessages.h"
#include "res/Resource.h"
#include "res/Templates.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <climits>
#include <optional>

namespace {

const QString kClock10 = QStringLiteral("10MHz");
const QString kClock10667 = QStringLiteral("10.667MHz");

// The number a text starts with, read as "%d" reads it (leading blanks, a sign, digits);
// nothing when it starts with none or the number does not fit an int.
std::optional<int> leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    long long value = 0;
    bool digits = false;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        digits = true;
        value = value * 10 + (text[i].unicode() - '0');
        if (value > INT_MAX)
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    return int(negative ? -value : value);
}

// The spins' rule: the down arrow (+1) lowers the value while it is above 1, any other change
// raises it.
int stepped(int value, int delta)
{
    if (delta == 1)
        return value > 1 ? value - 1 : value;
    return value < INT_MAX ? value + 1 : value;
}

} // namespace

CBLDCSystemPropertiesPage::CBLDCSystemPropertiesPage(CBLDCParameters& parameters, QWidget* parent)
    : CPropertyPage(Res::DialogTemplate(Res::IDD_SYSTEM_PROPERTIES), parent)
    , m_parameters(parameters)
{
    Bind(Res::IDC_STATES_LIST, &m_statesList);
    Bind(Res::IDC_STATES_DIAGRAM, &m_statesDiagram);
    Bind(Res::IDC_PHASE_DIAGRAM, &m_phaseDiagram);
    BuildTemplate();

    m_nbStates = Item<QLineEdit>(Res::IDC_NB_STATES);
    m_nbStatesSpin = Item<CSpinButton>(Res::IDC_NB_STATES_SPIN);
    m_modulationLow = Item<QRadioButton>(Res::IDC_MODULATION_LOW);
    m_modulationHigh = Item<QRadioButton>(Res::IDC_MODULATION_HIGH);
    m_inactiveHighSideHigh = Item<QRadioButton>(Res::IDC_INACTIVE_HIGH_HIGH);
    m_inactiveHighSideLow = Item<QRadioButton>(Res::IDC_INACTIVE_HIGH_LOW);
    m_inactiveLowSideHigh = Item<QRadioButton>(Res::IDC_INACTIVE_LOW_HIGH);
    m_inactiveLowSideLow = Item<QRadioButton>(Res::IDC_INACTIVE_LOW_LOW);
    m_hallSensors = Item<QRadioButton>(Res::IDC_HALL_SENSORS);
    m_sensorless = Item<QRadioButton>(Res::IDC_SENSORLESS);
    m_record = Item<QCheckBox>(Res::IDC_RECORD);
    m_comparators = Item<QCheckBox>(Res::IDC_COMPARATORS);
    m_diagnosis = Item<QCheckBox>(Res::IDC_DIAGNOSIS);
    m_polePairs = Item<QLineEdit>(Res::IDC_POLE_PAIRS);
    m_polePairsSpin = Item<CSpinButton>(Res::IDC_POLE_PAIRS_SPIN);
    m_pwmFrequency = Item<QLineEdit>(Res::IDC_PWM_FREQUENCY);
    m_pwmFrequencySpin = Item<CSpinButton>(Res::IDC_PWM_FREQUENCY_SPIN);
    m_clock10667 = Item<QRadioButton>(Res::IDC_CLOCK_10667);
    m_clock10 = Item<QRadioButton>(Res::IDC_CLOCK_10);
    m_driverZelgate = Item<QRadioButton>(Res::IDC_DRIVER_ZELGATE);
    m_driverStandard = Item<QRadioButton>(Res::IDC_DRIVER_STANDARD);
    m_bridgeInverted = Item<QRadioButton>(Res::IDC_BRIDGE_INVERTED);
    m_bridgeNormal = Item<QRadioButton>(Res::IDC_BRIDGE_NORMAL);

    m_statesList.setToolTip(tr("Double-click a state's cell to toggle it"));

    connect(m_nbStatesSpin, &CSpinButton::deltaPos, this, &CBLDCSystemPropertiesPage::OnDeltaposStates);
    connect(m_modulationHigh, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnModulationHighSide);
    connect(m_modulationLow, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnModulationLowSide);
    connect(m_sensorless, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnSensorless);
    connect(m_hallSensors, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnHallSensors);
    connect(m_inactiveHighSideHigh, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnInactiveHighSideHigh);
    connect(m_inactiveHighSideLow, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnInactiveHighSideLow);
    connect(m_inactiveLowSideHigh, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnInactiveLowSideHigh);
    connect(m_inactiveLowSideLow, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnInactiveLowSideLow);
    connect(m_record, &QCheckBox::clicked, this, &CBLDCSystemPropertiesPage::OnRecord);
    connect(m_polePairsSpin, &CSpinButton::deltaPos, this, &CBLDCSystemPropertiesPage::OnDeltaposPolePairs);
    connect(m_pwmFrequencySpin, &CSpinButton::deltaPos, this, &CBLDCSystemPropertiesPage::OnDeltaposPwmFrequency);
    connect(m_pwmFrequency, &QLineEdit::textChanged, this, &CBLDCSystemPropertiesPage::OnChangePwmFrequency);
    connect(m_pwmFrequency, &QLineEdit::editingFinished, this,
            &CBLDCSystemPropertiesPage::OnEditingFinishedPwmFrequency);
    connect(m_comparators, &QCheckBox::clicked, this, &CBLDCSystemPropertiesPage::OnComparators);
    connect(m_clock10667, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnClock10667);
    connect(m_clock10, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnClock10);
    connect(m_driverStandard, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnDriverStandard);
    connect(m_driverZelgate, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnDriverZelgate);
    connect(m_bridgeNormal, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnBridgeNormal);
    connect(m_bridgeInverted, &QRadioButton::clicked, this, &CBLDCSystemPropertiesPage::OnBridgeInverted);
    connect(m_diagnosis, &QCheckBox::clicked, this, &CBLDCSystemPropertiesPage::OnDiagnosis);
}

bool CBLDCSystemPropertiesPage::OnInitDialog()
{
    RefreshControls();
    return true;
}

void CBLDCSystemPropertiesPage::OnShowWindow(bool show)
{
    m_bVisible = show;
    if (show)
        RefreshControls();
}

void CBLDCSystemPropertiesPage::PreTranslateMessage(int message)
{
    if (message == WM_REFRESH_PAGE)
        RefreshControls();
}

void CBLDCSystemPropertiesPage::SetDiagnosisState(bool on, int marker, int state, char extra)
{
    m_statesList.SetHighlight(on, marker, state, extra);
    if (m_bVisible)
        m_statesList.Refill();
}

void CBLDCSystemPropertiesPage::RefreshControls()
{
    const CBLDCParameters& set = m_parameters;
    m_nbStates->setText(QString::asprintf("%d", int(set.m_states.m_stateTable.size())));
    m_statesList.Refill();
    m_statesDiagram.update();
    m_phaseDiagram.update();

    m_modulationLow->setChecked(set.m_nBridgeModulation == 0);
    m_modulationHigh->setChecked(set.m_nBridgeModulation == 1);
    m_inactiveHighSideLow->setChecked(set.m_nInactiveHighSide == 0);
    m_inactiveHighSideHigh->setChecked(set.m_nInactiveHighSide == 1);
    m_inactiveLowSideLow->setChecked(set.m_nInactiveLowSide == 0);
    m_inactiveLowSideHigh->setChecked(set.m_nInactiveLowSide == 1);
    m_hallSensors->setChecked(set.m_nBldcMode == 0);
    m_sensorless->setChecked(set.m_nBldcMode == 1);

    // "Comparators" (sensorless) and "Diagnosis" (Hall sensors) share one place.
    m_comparators->setChecked(set.m_bComparatorsMode);
    m_comparators->setVisible(set.m_nBldcMode == 1);
    m_record->setChecked(set.m_bRecordMode);
    m_diagnosis->setChecked(set.m_bDiagnosisMode);
    m_diagnosis->setVisible(set.m_nBldcMode == 0);

    m_polePairs->setText(QString::asprintf("%d", set.m_nPolePairs));
    m_pwmFrequency->setText(QString::asprintf("%d", set.m_nPwmFrequency));

    m_clock10->setChecked(set.m_strClock == kClock10);
    m_clock10667->setChecked(set.m_strClock == kClock10667);
    m_driverStandard->setChecked(set.m_nBridgeDriver == 0);
    m_driverZelgate->setChecked(set.m_nBridgeDriver == 1);
    m_bridgeNormal->setChecked(set.m_nBridgeConfiguration == 0);
    m_bridgeInverted->setChecked(set.m_nBridgeConfiguration == 1);

    m_bInitialized = true;
}

void CBLDCSystemPropertiesPage::Changed()
{
    m_parameters.m_bModified = true;
    RefreshControls();
}

void CBLDCSystemPropertiesPage::SendTimerValuesIfRunning()
{
    if (m_parameters.m_nMotorStatus == 1)
        RunPortCommand([this] { CMotorCommands(m_parameters).SendTimerValues(); });
}

void CBLDCSystemPropertiesPage::OnDeltaposStates(int delta)
{
    auto& table = m_parameters.m_states.m_stateTable;
    if (delta == -1) {
        // The stored form holds 32 states; a 33rd would be lost at the next save.
        if (int(table.size()) < kMaxStates)
            table.push_back(BLDCState{});
    } else if (table.size() > 1) {
        table.pop_back();
    }
    Changed();
}

void CBLDCSystemPropertiesPage::OnModulationHighSide()
{
    m_parameters.m_nBridgeModulation = 1;
    m_parameters.m_bSendScalars = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnModulationLowSide()
{
    m_parameters.m_nBridgeModulation = 0;
    m_parameters.m_bSendScalars = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnSensorless()
{
    m_parameters.m_nBldcMode = 1;
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnHallSensors()
{
    m_parameters.m_nBldcMode = 0;
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnInactiveHighSideHigh()
{
    m_parameters.m_nInactiveHighSide = 1;
    m_parameters.m_bSendScalars = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnInactiveHighSideLow()
{
    m_parameters.m_nInactiveHighSide = 0;
    m_parameters.m_bSendScalars = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnInactiveLowSideHigh()
{
    m_parameters.m_nInactiveLowSide = 1;
    m_parameters.m_bSendScalars = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnInactiveLowSideLow()
{
    m_parameters.m_nInactiveLowSide = 0;
    m_parameters.m_bSendScalars = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnRecord()
{
    m_parameters.m_bRecordMode = m_record->isChecked();
    m_parameters.m_bDiagnosisMode = false;
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnDeltaposPolePairs(int delta)
{
    m_parameters.m_nPolePairs = stepped(m_parameters.m_nPolePairs, delta);
    Changed();
}

void CBLDCSystemPropertiesPage::OnDeltaposPwmFrequency(int delta)
{
    m_parameters.m_nPwmFrequency = stepped(m_parameters.m_nPwmFrequency, delta);
    SendTimerValuesIfRunning();
    Changed();
}

void CBLDCSystemPropertiesPage::OnChangePwmFrequency()
{
    if (!m_bInitialized)
        return;
    // Every refresh writes the frequency into this edit, and the change comes back here: a
    // text that holds the frequency already changes nothing, so that showing or refreshing
    // the page neither marks the set modified nor sends the running board its timer values
    // again. A frequency of 0 has no timer period and is refused.
    const std::optional<int> value = leadingNumber(m_pwmFrequency->text());
    if (!value || *value == 0 || *value == m_parameters.m_nPwmFrequency)
        return;
    m_parameters.m_nPwmFrequency = *value;
    SendTimerValuesIfRunning();
    m_parameters.m_bModified = true;
}

void CBLDCSystemPropertiesPage::OnEditingFinishedPwmFrequency()
{
    // Leaving the edit with a text that was refused (empty, 0) shows the frequency kept.
    const QString held = QString::asprintf("%d", m_parameters.m_nPwmFrequency);
    if (m_pwmFrequency->text() != held && leadingNumber(m_pwmFrequency->text()) != m_parameters.m_nPwmFrequency)
        m_pwmFrequency->setText(held);
}

void CBLDCSystemPropertiesPage::OnComparators()
{
    m_parameters.m_bComparatorsMode = m_comparators->isChecked();
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnClock10667()
{
    m_parameters.m_strClock = kClock10667;
    Changed();
}

void CBLDCSystemPropertiesPage::OnClock10()
{
    m_parameters.m_strClock = kClock10;
    Changed();
}

void CBLDCSystemPropertiesPage::OnDriverStandard()
{
    m_parameters.m_nBridgeDriver = 0;
    Changed();
}

void CBLDCSystemPropertiesPage::OnDriverZelgate()
{
    m_parameters.m_nBridgeDriver = 1;
    Changed();
}

void CBLDCSystemPropertiesPage::OnBridgeNormal()
{
    m_statesList.m_bRebuildRows = true;
    m_parameters.m_nBridgeConfiguration = 0;
    Changed();
}

void CBLDCSystemPropertiesPage::OnBridgeInverted()
{
    m_statesList.m_bRebuildRows = true;
    m_parameters.m_nBridgeConfiguration = 1;
    Changed();
}

void CBLDCSystemPropertiesPage::OnDiagnosis()
{
    m_parameters.m_bRecordMode = false;
    m_parameters.m_bDiagnosisMode = m_diagnosis->isChecked();
    m_parameters.m_bSendScalars = false;
    Changed();
}
