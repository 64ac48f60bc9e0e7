#include "motor/ui/MotorPropertiesPage.h"

#include "motor/RampTable.h"
#include "params/BLDCParameters.h"
#include "params/SettingRanges.h"
#include "platform/Message.h"
#include "platform/ui/HeldEdit.h"
#include "platform/ui/WindowMessages.h"
#include "res/Resource.h"
#include "res/Templates.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {

using Ranges::Setting;

// Reads a number the way "%d" scans one: leading white space, a sign, decimal digits; what
// follows is ignored. A number beyond int is held at its limit. False (value untouched) when
// the text does not begin with a number.
bool ScanInt(const QString& text, int& value)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p < '0' || *p > '9')
        return false;
    long long result = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        result = std::min(result * 10 + (*p - '0'), (long long)INT_MAX + 1);
    if (negative)
        result = -result;
    value = int(std::clamp<long long>(result, INT_MIN, INT_MAX));
    return true;
}

QString FormatInt(int value)
{
    return QString::asprintf("%d", value);
}

// The number an edit holds, read as its handler reads it; empty when it holds none.
std::optional<double> TypedNumber(const QLineEdit* edit, bool integer)
{
    if (integer) {
        int value = 0;
        return ScanInt(edit->text(), value) ? std::optional<double>(value) : std::nullopt;
    }
    float value = 0;
    return RampTable::ScanFloat(edit->text(), value) ? std::optional<double>(value) : std::nullopt;
}
} // namespace

CBLDCMotorPropertiesPage::CBLDCMotorPropertiesPage(CBLDCParameters& parameters, QWidget* parent)
    : CPropertyPage(Res::DialogTemplate(Res::IDD_MOTOR_PROPERTIES), parent)
    , m_parameters(parameters)
{
    Bind(Res::IDC_SPEED_PLOT_RAMP, &m_plotSpeed);
    Bind(Res::IDC_DUTY_PLOT, &m_plotDuty);
    BuildTemplate();

    m_editNonSampledEvents = Item<QLineEdit>(Res::IDC_NON_SAMPLED_EVENTS);
    m_editRampUpStart = Item<QLineEdit>(Res::IDC_RAMPUP_START);
    m_editRampUpTime = Item<QLineEdit>(Res::IDC_RAMPUP_TIME);
    m_editRampUpEnd = Item<QLineEdit>(Res::IDC_RAMPUP_END);
    m_editNbPoints = Item<QLineEdit>(Res::IDC_NB_POINTS);
    m_editSettlingTime = Item<QLineEdit>(Res::IDC_SETTLING_TIME);
    m_editLockingEvents = Item<QLineEdit>(Res::IDC_LOCKING_EVENTS);
    m_editEndDutyCycle = Item<QLineEdit>(Res::IDC_END_DUTY_CYCLE);
    m_comboProfile = Item<QComboBox>(Res::IDC_PROFILE);

    // The edits notify every change of their text, the user's and the page's own refresh; a
    // refresh that finds a text as it was changes nothing and notifies nobody, so looking at the
    // page never marks the set modified. The profile list notifies the user's choice only.
    connect(m_comboProfile, &QComboBox::activated, this, &CBLDCMotorPropertiesPage::OnSelchangeProfile);
    connect(m_editEndDutyCycle, &QLineEdit::textChanged, this, &CBLDCMotorPropertiesPage::OnChangeEndDutyCycle);
    connect(m_editSettlingTime, &QLineEdit::textChanged, this, &CBLDCMotorPropertiesPage::OnChangeSettlingTime);
    connect(m_editLockingEvents, &QLineEdit::textChanged, this, &CBLDCMotorPropertiesPage::OnChangeLockingEvents);
    connect(m_editNbPoints, &QLineEdit::textChanged, this, &CBLDCMotorPropertiesPage::OnChangeNbPoints);
    connect(m_editRampUpEnd, &QLineEdit::textChanged, this, &CBLDCMotorPropertiesPage::OnChangeRampUpEnd);
    connect(m_editRampUpTime, &QLineEdit::textChanged, this, &CBLDCMotorPropertiesPage::OnChangeRampUpTime);
    connect(m_editRampUpStart, &QLineEdit::textChanged, this, &CBLDCMotorPropertiesPage::OnChangeRampUpStart);
    connect(Item<QPushButton>(Res::IDC_CLEAR_CURVES), &QPushButton::clicked, this,
            &CBLDCMotorPropertiesPage::OnClearCurves);
    connect(Item<QPushButton>(Res::IDC_USE_CURVES), &QPushButton::clicked, this, &CBLDCMotorPropertiesPage::OnUseCurves);
    connect(Item<QPushButton>(Res::IDC_CLEAR_TABLE), &QPushButton::clicked, this,
            &CBLDCMotorPropertiesPage::OnClearTable);
    connect(m_editNonSampledEvents, &QLineEdit::textChanged, this,
            &CBLDCMotorPropertiesPage::OnChangeNonSampledEvents);
    connect(m_editNbPoints, &QLineEdit::editingFinished, this, &CBLDCMotorPropertiesPage::OnNbPointsEditingFinished);
    // A value out of range is never taken while it is typed; once the edit is left (Tab,
    // Enter, a click elsewhere), the edit shows the value kept and a message says why.
    const struct {
        QLineEdit* edit;
        Setting setting;
        bool integer;
    } ranged[] = {
        {m_editEndDutyCycle, Setting::EndDutyCycle, false}, {m_editSettlingTime, Setting::SettlingTime, false},
        {m_editLockingEvents, Setting::LockingEvents, true}, {m_editNonSampledEvents, Setting::NonSampledEvents, true},
        {m_editRampUpStart, Setting::RampUpStart, false},   {m_editRampUpEnd, Setting::RampUpEnd, false},
        {m_editRampUpTime, Setting::RampUpTime, false},
    };
    for (const auto& item : ranged)
        connect(item.edit, &QLineEdit::editingFinished, this,
                [this, item] { RefuseOutOfRange(item.edit, item.setting, item.integer); });

    AddFreeRoomControls();

    // The parameter set is loaded before the sheet builds its pages: the curves start with it.
    m_bInitialized = false;
    m_plotDuty.SetCurves(&m_dutyCurves);
    m_plotDuty.SetLabels(QStringLiteral("time (s)"), QStringLiteral("duty cycle (%)"));
    UpdateDutyCurve();
    m_plotSpeed.SetCurves(&m_speedCurves);
    m_plotSpeed.SetLabels(QStringLiteral("time (s)"), QStringLiteral("speed (rpm)"));
    UpdateSpeedCurve();
}

CBLDCMotorPropertiesPage::~CBLDCMotorPropertiesPage()
{
    // The plots outlive the arrays they point at by a moment: let them point at nothing.
    m_plotSpeed.SetCurves(nullptr);
    m_plotDuty.SetCurves(nullptr);
}

bool CBLDCMotorPropertiesPage::OnInitDialog()
{
    // The refresh runs the change handlers, which mark the set modified; showing it is no change,
    // and neither does it take back a change made before (on another page, or a recorded run
    // that took the place of the loaded file's table).
    const bool modified = m_parameters.m_bModified;
    RefreshControls();
    m_parameters.m_bModified = modified || m_parameters.m_acceleratingRamp.m_nTableFromRun > 0;
    m_bInitialized = true;
    return true;
}

void CBLDCMotorPropertiesPage::OnShowWindow(bool show)
{
    if (!show)
        return;
    RefreshControls();
    update();
}

void CBLDCMotorPropertiesPage::PreTranslateMessage(int message)
{
    if (message != WM_REFRESH_PAGE)
        return;
    RefreshControls();
    update();
}

void CBLDCMotorPropertiesPage::RefreshControls()
{
    // What the user was typing into the point count belongs to the set that is being replaced.
    m_tableBeforeNbPoints.reset();
    // So does what an edit held: the texts written now are the set's own values.
    m_valueBeforeEdit.clear();
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        HeldEdit::Clear(edit);
    m_bRefreshing = true;
    if (!m_bInitialized && m_comboProfile->count() == 0) {
        m_comboProfile->addItem(QStringLiteral("Linear"));
        m_comboProfile->addItem(QStringLiteral("Exponential"));
    }
    const CPositioningRamp& positioning = m_parameters.m_positioningRamp;
    const CRampUp& rampUp = m_parameters.m_rampUp;
    // An index outside the list selects nothing, as a profile of 2 from a file deserves.
    m_comboProfile->setCurrentIndex(positioning.m_nProfile);

    m_editEndDutyCycle->setText(RampTable::FormatFloat(positioning.m_fMaxDutyCycle));
    m_editSettlingTime->setText(RampTable::FormatFloat(positioning.m_fSettlingTime));
    m_editNbPoints->setText(FormatInt(m_parameters.m_acceleratingRamp.m_nNbPoints));
    m_editLockingEvents->setText(FormatInt(m_parameters.m_nLockingEvents));
    m_editNonSampledEvents->setText(FormatInt(m_parameters.m_nNonSamplingEvents));
    m_editRampUpStart->setText(RampTable::FormatFloat(rampUp.m_fDutyCycleStart));
    m_editRampUpEnd->setText(RampTable::FormatFloat(rampUp.m_fDutyCycleEnd));
    m_editRampUpTime->setText(RampTable::FormatFloat(rampUp.m_fEndTime));
    m_bRefreshing = false;
    m_tableBeforeNbPoints.reset();
    UpdateSpeedCurve();
}

void CBLDCMotorPropertiesPage::OnSelchangeProfile()
{
    m_parameters.m_positioningRamp.m_nProfile = m_comboProfile->currentIndex();
    UpdateDutyCurve();
    m_parameters.m_positioningRamp.m_bChanged = true;
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::NoteEditStart(const QLineEdit* edit, Setting setting)
{
    // The value before the user's first keystroke is the one a refused edit goes back to, not
    // whatever the digits typed on the way happened to give.
    if (!m_bRefreshing && !m_valueBeforeEdit.contains(edit))
        m_valueBeforeEdit.emplace(edit, Ranges::ValueOf(setting, m_parameters));
}

void CBLDCMotorPropertiesPage::ShowHeld(QLineEdit* edit, Setting setting, bool held)
{
    if (!held || m_bRefreshing) {
        HeldEdit::Clear(edit);
        return;
    }
    const auto before = m_valueBeforeEdit.find(edit);
    const double kept = before != m_valueBeforeEdit.end() ? before->second : Ranges::ValueOf(setting, m_parameters);
    HeldEdit::Mark(edit, Ranges::Held(setting, edit->text(), kept, m_parameters));
}

void CBLDCMotorPropertiesPage::TakeFloat(QLineEdit* edit, Setting setting, float& target)
{
    NoteEditStart(edit, setting);
    float value = target;
    const bool number = RampTable::ScanFloat(edit->text(), value);
    const bool taken = number && Ranges::InRange(setting, value, m_parameters);
    if (taken)
        target = value;
    ShowHeld(edit, setting, number && !taken);
}

void CBLDCMotorPropertiesPage::TakeInt(QLineEdit* edit, Setting setting, int& target)
{
    NoteEditStart(edit, setting);
    int value = target;
    const bool number = ScanInt(edit->text(), value);
    const bool taken = number && Ranges::InRange(setting, value, m_parameters);
    if (taken)
        target = value;
    ShowHeld(edit, setting, number && !taken);
}

void CBLDCMotorPropertiesPage::SetValue(Setting setting, double value)
{
    switch (setting) {
    case Setting::SettlingTime: m_parameters.m_positioningRamp.m_fSettlingTime = float(value); break;
    case Setting::EndDutyCycle: m_parameters.m_positioningRamp.m_fMaxDutyCycle = float(value); break;
    case Setting::LockingEvents: m_parameters.m_nLockingEvents = int(value); break;
    case Setting::NonSampledEvents: m_parameters.m_nNonSamplingEvents = int(value); break;
    case Setting::RampUpStart: m_parameters.m_rampUp.m_fDutyCycleStart = float(value); break;
    case Setting::RampUpEnd: m_parameters.m_rampUp.m_fDutyCycleEnd = float(value); break;
    case Setting::RampUpTime: m_parameters.m_rampUp.m_fEndTime = float(value); break;
    case Setting::NbPoints: m_parameters.m_acceleratingRamp.m_nNbPoints = int(value); break;
    default: break;
    }
}

void CBLDCMotorPropertiesPage::RefuseOutOfRange(QLineEdit* edit, Setting setting, bool integer)
{
    std::optional<double> before;
    if (const auto found = m_valueBeforeEdit.find(edit); found != m_valueBeforeEdit.end()) {
        before = found->second;
        m_valueBeforeEdit.erase(found);
    }
    HeldEdit::Clear(edit);
    const std::optional<double> typed = TypedNumber(edit, integer);
    if (!typed || Ranges::InRange(setting, *typed, m_parameters))
        return;
    // The set holds it already: a loaded value, which the Load told of, is not the user's.
    const double held = Ranges::ValueOf(setting, m_parameters);
    if (integer ? *typed == held : float(*typed) == float(held))
        return;
    const QString text = edit->text();
    // What the field held before the user began: the digits on the way there were never meant.
    if (before)
        SetValue(setting, *before);
    const double kept = Ranges::ValueOf(setting, m_parameters);
    // The edit shows the value kept before the message takes the focus.
    m_bRefreshing = true;
    edit->setText(integer ? FormatInt(int(kept)) : RampTable::FormatFloat(float(kept)));
    m_bRefreshing = false;
    UpdateDutyCurve();
    UpdateSpeedCurve();
    Msg::Show(Ranges::Refusal(setting, text, m_parameters), QLatin1String(Ranges::kRefusalCaption),
              Msg::Ok | Msg::IconWarning);
}

void CBLDCMotorPropertiesPage::OnChangeEndDutyCycle()
{
    TakeFloat(m_editEndDutyCycle, Setting::EndDutyCycle, m_parameters.m_positioningRamp.m_fMaxDutyCycle);
    UpdateDutyCurve();
    m_parameters.m_positioningRamp.m_bChanged = true;
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnChangeSettlingTime()
{
    TakeFloat(m_editSettlingTime, Setting::SettlingTime, m_parameters.m_positioningRamp.m_fSettlingTime);
    UpdateDutyCurve();
    m_parameters.m_positioningRamp.m_bChanged = true;
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnChangeLockingEvents()
{
    TakeInt(m_editLockingEvents, Setting::LockingEvents, m_parameters.m_nLockingEvents);
    update();
    m_parameters.m_bSendScalars = true;
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnChangeNonSampledEvents()
{
    TakeInt(m_editNonSampledEvents, Setting::NonSampledEvents, m_parameters.m_nNonSamplingEvents);
    update();
    m_parameters.m_bSendScalars = true;
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnChangeNbPoints()
{
    CAcceleratingRamp& ramp = m_parameters.m_acceleratingRamp;
    NoteEditStart(m_editNbPoints, Setting::NbPoints);
    int typed = ramp.m_nNbPoints;
    bool held = false;
    if (ScanInt(m_editNbPoints->text(), typed)) {
        if (typed > kMaxNbPoints) {
            ramp.m_nNbPoints = kMaxNbPoints;
            // Runs this handler again with the corrected text.
            m_editNbPoints->setText(FormatInt(kMaxNbPoints));
        } else if (Ranges::InRange(Setting::NbPoints, typed, m_parameters)) {
            ramp.m_nNbPoints = typed;
        } else {
            // Below the range (no point in sensorless mode) the count stays.
            held = true;
        }
    }
    ShowHeld(m_editNbPoints, Setting::NbPoints, held);
    update();
    if (!m_tableBeforeNbPoints)
        m_tableBeforeNbPoints = ramp.m_table;
    else
        ramp.m_table = *m_tableBeforeNbPoints;
    ramp.ResizeTable();
    ramp.m_bChanged = true;
    m_parameters.m_bModified = true;
    UpdateSpeedCurve();
}

void CBLDCMotorPropertiesPage::OnNbPointsEditingFinished()
{
    // A refused count puts back the count kept, and with it the table as it was.
    RefuseOutOfRange(m_editNbPoints, Setting::NbPoints, true);
    m_tableBeforeNbPoints.reset();
}

void CBLDCMotorPropertiesPage::OnChangeRampUpStart()
{
    TakeFloat(m_editRampUpStart, Setting::RampUpStart, m_parameters.m_rampUp.m_fDutyCycleStart);
    m_parameters.m_rampUp.m_bChanged = true;
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnChangeRampUpEnd()
{
    TakeFloat(m_editRampUpEnd, Setting::RampUpEnd, m_parameters.m_rampUp.m_fDutyCycleEnd);
    m_parameters.m_rampUp.m_bChanged = true;
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnChangeRampUpTime()
{
    TakeFloat(m_editRampUpTime, Setting::RampUpTime, m_parameters.m_rampUp.m_fEndTime);
    m_parameters.m_rampUp.m_bChanged = true;
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnClearCurves()
{
    // The table curve goes too; its successor gets a flag array for the present count.
    m_plotSpeed.DeleteCurves();
    m_parameters.m_acceleratingRamp.ClearRecordings();
    UpdateSpeedCurve();
    m_plotSpeed.Redraw();
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::TableReplaced()
{
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    UpdateSpeedCurve();
    m_plotSpeed.Redraw();
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnUseCurves()
{
    m_tableBeforeNbPoints.reset();
    m_parameters.m_acceleratingRamp.UseLastRecording();
    TableReplaced();
}

void CBLDCMotorPropertiesPage::OnClearTable()
{
    m_tableBeforeNbPoints.reset();
    m_parameters.m_acceleratingRamp.ResetTable();
    TableReplaced();
}

