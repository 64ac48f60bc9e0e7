#include "system/ui/SystemPropertiesPage.h"

#include "link/MotorCommands.h"
#include "params/BLDCParameters.h"
#include "params/SettingRanges.h"
#include "platform/Message.h"
#include "platform/ui/HeldEdit.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/WindowMessages.h"
#include "res/Resource.h"
#include "res/Templates.h"
#include "serial/PortCommand.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include <climits>
#include <optional>

namespace {

// Both clock names are stored in m_strClock exactly as written here and compared as whole texts by
// RefreshControls. With any other spelling in the set, neither clock radio is checked.
const QString kClock10 = QStringLiteral("10MHz");
const QString kClock10667 = QStringLiteral("10.667MHz");

using Ranges::Setting;

void showRefusal(const QString& text)
{
    Msg::Show(text, QLatin1String(Ranges::kRefusalCaption), Msg::Ok | Msg::IconWarning);
}

// Whether a text begins with a number, as "%d" would read one (however large).
bool beginsWithNumber(const QString& text)
{
    // The digit must follow directly after an optional sign. "-5" looks at index 1 and gives true,
    // while "+" alone has index 1 equal to its size and gives false. An empty text stays at index
    // 0 and gives false without reading a character.
    const QString trimmed = text.trimmed();
    const qsizetype digit = !trimmed.isEmpty() && (trimmed[0] == QLatin1Char('-') || trimmed[0] == QLatin1Char('+')) ? 1 : 0;
    return digit < trimmed.size() && trimmed[digit].isDigit();
}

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
    // Reading stops at the first character that is no digit, so " +20kHz" gives 20. The limit is
    // checked after each digit, which keeps the value at most INT_MAX before the next
    // multiplication and so far inside a long long however many digits follow.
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

// The spins' rule: the down arrow (+1) lowers the value, any other change raises it (up to the
// integer's own limit).
long long stepped(int value, int delta)
{
    // Widened before the subtraction, so that even the lowest int can be stepped down without
    // overflow. The range check afterwards decides whether the result is taken.
    if (delta == 1)
        return static_cast<long long>(value) - 1;
    return value < INT_MAX ? value + 1 : value;
}

} // namespace

CBLDCSystemPropertiesPage::CBLDCSystemPropertiesPage(CBLDCParameters& parameters, QWidget* parent)
    : CPropertyPage(Res::DialogTemplate(Res::IDD_SYSTEM_PROPERTIES), parent)
    , m_parameters(parameters)
{
    // The three views are members of the page rather than widgets made from the template, so they
    // are bound to their ids before BuildTemplate runs. The Item lookups below need the built
    // controls and must stay after it.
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

    // The buttons are connected through clicked, which Qt emits for a user's click but not for
    // setChecked. RefreshControls can therefore set every radio and check box without running
    // these handlers again.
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
    // Two signals serve this edit: textChanged takes over a valid number at once, and
    // editingFinished cleans up a text that was not taken.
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
    // Stored before the refresh, because SetDiagnosisState reads it to decide whether to refill
    // the list. Refreshing at each showing also brings in a highlight that arrived while the page
    // was hidden.
    m_bVisible = show;
    if (show)
        RefreshControls();
}

void CBLDCSystemPropertiesPage::PreTranslateMessage(int message)
{
    // Refreshes whether or not the page is visible, so the sender need not know which page is in
    // front.
    if (message == WM_REFRESH_PAGE)
        RefreshControls();
}

void CBLDCSystemPropertiesPage::SetDiagnosisState(bool on, int marker, int state, char extra)
{
    // The highlight is stored even for a hidden page; only the refill is left out then, and
    // OnShowWindow makes up for it.
    m_statesList.SetHighlight(on, marker, state, extra);
    if (m_bVisible)
        m_statesList.Refill();
}

void CBLDCSystemPropertiesPage::RefreshControls()
{
    const CBLDCParameters& set = m_parameters;
    // The text written now is the set's own: what the edit held belongs to the set before.
    m_pwmBeforeEdit.reset();
    HeldEdit::Clear(m_pwmFrequency);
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

void CBLDCSystemPropertiesPage::SetScalar(int& setting, int value)
{
    setting = value;
    m_parameters.m_bSendScalars = true;
    Changed();
}

void CBLDCSystemPropertiesPage::SendTimerValuesIfRunning()
{
    // A motor that is not running gets nothing sent here. Callers must store the new frequency
    // first, since the command object is built from the parameter set and not given a value.
    if (m_parameters.m_nMotorStatus == 1)
        RunPortCommand([this] { CMotorCommands(m_parameters).SendTimerValues(); });
}

bool CBLDCSystemPropertiesPage::StepInRange(Setting setting, long long value)
{
    // The range is asked for together with the parameter set, because a limit can depend on other
    // settings: the highest PWM frequency, for one, follows the clock.
    if (Ranges::InRange(setting, double(value), m_parameters))
        return true;
    // A value a file brought from beyond the range may step back towards it.
    const Ranges::Limits limits = Ranges::IntegerLimits(setting, m_parameters);
    // Compares with the value held now, not only with the limits. With a limit of 32 and 40 held,
    // a step to 39 passes although it is still out of range, while a step to 41 is refused;
    // without this the spin could never bring such a value back.
    const auto held = static_cast<long long>(Ranges::ValueOf(setting, m_parameters));
    if ((held > limits.high && value < held) || (held < limits.low && value > held))
        return true;
    showRefusal(Ranges::Refusal(setting, QString::number(value), m_parameters));
    return false;
}

void CBLDCSystemPropertiesPage::OnDeltaposStates(int delta)
{
    auto& table = m_parameters.m_states.m_stateTable;
    // The stored form holds 32 states (a 33rd would be lost at the next save), the tables one.
    const long long count = static_cast<long long>(table.size()) + (delta == -1 ? 1 : -1);
    // Checked before the table is touched. The count is signed and wide, so a step down from an
    // empty table gives -1 here and not a huge unsigned number.
    if (!StepInRange(Setting::NbStates, count))
        return;
    // States are added and removed at the end only, so the ones before keep their index and
    // content. A new state starts value-initialized.
    if (delta == -1)
        table.push_back(BLDCState{});
    else
        table.pop_back();
    Changed();
}

void CBLDCSystemPropertiesPage::OnModulationHighSide()
{
    SetScalar(m_parameters.m_nBridgeModulation, 1);
}

void CBLDCSystemPropertiesPage::OnModulationLowSide()
{
    SetScalar(m_parameters.m_nBridgeModulation, 0);
}

void CBLDCSystemPropertiesPage::OnSensorless()
{
    // The firmware compiles the accelerating table in sensorless mode: it needs a point.
    if (m_parameters.m_nBldcMode != 1 && m_parameters.m_acceleratingRamp.m_nNbPoints < 1) {
        showRefusal(QStringLiteral("In sensorless mode the %1 takes 1 to %2: it is 0.\n"
                                   "Set it on the Motor Properties page first; the mode stays as it was.")
                        .arg(Ranges::Name(Setting::NbPoints))
                        .arg(Ranges::kMaxPagePoints));
        // The click has already checked the sensorless radio. Rewriting the controls puts the
        // selection back to the mode that is still stored.
        RefreshControls();
        return;
    }
    m_parameters.m_nBldcMode = 1;
    // Switching the mode in either direction flags the accelerating ramp as changed, though its
    // points stay the same.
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
    SetScalar(m_parameters.m_nInactiveHighSide, 1);
}

void CBLDCSystemPropertiesPage::OnInactiveHighSideLow()
{
    SetScalar(m_parameters.m_nInactiveHighSide, 0);
}

void CBLDCSystemPropertiesPage::OnInactiveLowSideHigh()
{
    SetScalar(m_parameters.m_nInactiveLowSide, 1);
}

void CBLDCSystemPropertiesPage::OnInactiveLowSideLow()
{
    SetScalar(m_parameters.m_nInactiveLowSide, 0);
}

void CBLDCSystemPropertiesPage::OnRecord()
{
    m_parameters.m_bRecordMode = m_record->isChecked();
    // Record and diagnosis exclude each other: each handler clears the other's flag, here even
    // when the record box is being unchecked. Changed then shows the cleared box.
    m_parameters.m_bDiagnosisMode = false;
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    Changed();
}

void CBLDCSystemPropertiesPage::OnDeltaposPolePairs(int delta)
{
    const long long value = stepped(m_parameters.m_nPolePairs, delta);
    if (!StepInRange(Setting::PolePairs, value))
        return;
    m_parameters.m_nPolePairs = int(value);
    Changed();
}

void CBLDCSystemPropertiesPage::OnDeltaposPwmFrequency(int delta)
{
    const long long value = stepped(m_parameters.m_nPwmFrequency, delta);
    if (!StepInRange(Setting::PwmFrequency, value))
        return;
    // The order matters: the value is stored before the timer values are sent, and Changed comes
    // last. Its refresh writes the same number into the edit, which OnChangePwmFrequency
    // recognises, so a running board gets the values once per step.
    m_parameters.m_nPwmFrequency = int(value);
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
    // again. A frequency that gives the timer no period at this clock (0 among them) is refused.
    const std::optional<int> value = leadingNumber(m_pwmFrequency->text());
    if (!value || *value == m_parameters.m_nPwmFrequency) {
        HeldEdit::Clear(m_pwmFrequency);
        return;
    }
    // A refused edit goes back to the frequency before the first keystroke, not to one that
    // the digits typed on the way gave.
    if (!m_pwmBeforeEdit)
        m_pwmBeforeEdit = m_parameters.m_nPwmFrequency;
    if (!Ranges::InRange(Setting::PwmFrequency, *value, m_parameters)) {
        HeldEdit::Mark(m_pwmFrequency,
                       Ranges::Held(Setting::PwmFrequency, m_pwmFrequency->text(), *m_pwmBeforeEdit, m_parameters));
        return;
    }
    HeldEdit::Clear(m_pwmFrequency);
    m_parameters.m_nPwmFrequency = *value;
    SendTimerValuesIfRunning();
    m_parameters.m_bModified = true;
}

void CBLDCSystemPropertiesPage::OnEditingFinishedPwmFrequency()
{
    // Leaving the edit with a text that was refused (empty, out of range) shows the frequency
    // kept; a number out of range says why.
    const std::optional<int> before = m_pwmBeforeEdit;
    m_pwmBeforeEdit.reset();
    HeldEdit::Clear(m_pwmFrequency);
    const QString typed = m_pwmFrequency->text();
    if (typed == QString::asprintf("%d", m_parameters.m_nPwmFrequency)
        || leadingNumber(typed) == m_parameters.m_nPwmFrequency)
        return;
    if (before && *before != m_parameters.m_nPwmFrequency) {
        m_parameters.m_nPwmFrequency = *before;
        SendTimerValuesIfRunning();
    }
    m_pwmFrequency->setText(QString::asprintf("%d", m_parameters.m_nPwmFrequency));
    if (beginsWithNumber(typed))
        showRefusal(Ranges::Refusal(Setting::PwmFrequency, typed, m_parameters));
}

void CBLDCSystemPropertiesPage::OnComparators()
{
    m_parameters.m_bComparatorsMode = m_comparators->isChecked();
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    Changed();
}

bool CBLDCSystemPropertiesPage::ClockMakesPwmFrequency(const QString& clock)
{
    // A PWM frequency with a Timer13 period must keep one at the new clock.
    const int limit = CBLDCParameters::TimerClockFor(clock) / 1000;
    // Dividing the timer clock by 1000 gives the highest frequency in kHz that still leaves one
    // timer tick per period. The switch is also let through when the frequency is already out of
    // range at the present clock, as there is no working period to lose.
    const int frequency = m_parameters.m_nPwmFrequency;
    if (m_parameters.m_strClock == clock || frequency <= limit
        || !Ranges::InRange(Setting::PwmFrequency, frequency, m_parameters))
        return true;
    // The two texts go in through one arg call, so a percent sign in either cannot be taken for a
    // placeholder. The later calls fill %3, %4 and %5 in that order.
    showRefusal(QStringLiteral("At %1 the %2 takes 1 to %3: %4 kHz needs the faster clock.\n"
                               "The clock stays %5.")
                    .arg(clock, Ranges::Name(Setting::PwmFrequency))
                    .arg(limit)
                    .arg(frequency)
                    .arg(m_parameters.m_strClock));
    RefreshControls();
    return false;
}

void CBLDCSystemPropertiesPage::OnClock10667()
{
    // Must run while the old clock is still stored, since the check compares with m_strClock and
    // tests the frequency's range at that clock.
    if (!ClockMakesPwmFrequency(kClock10667))
        return;
    m_parameters.m_strClock = kClock10667;
    Changed();
}

void CBLDCSystemPropertiesPage::OnClock10()
{
    if (!ClockMakesPwmFrequency(kClock10))
        return;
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
    // Raised before Changed, which refills the state list at once. The captions depend on the
    // bridge configuration, as the high-side and low-side outputs trade names with it.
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
    // Unlike the modulation handlers, which raise this flag, switching diagnosis on or off clears
    // it.
    m_parameters.m_bSendScalars = false;
    Changed();
}
