#include "motor/ui/MotorPropertiesPage.h"

#include "files/TextFile.h"
#include "motor/RampTable.h"
#include "motor/SpeedCurve.h"
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"
#include "params/SettingRanges.h"
#include "platform/Message.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/HeldEdit.h"
#include "platform/ui/WindowMessages.h"
#include "res/Resource.h"
#include "res/Templates.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <climits>

namespace {

constexpr int kDutyPoints = RAMP_NB_POINTS;

// Where the export button sits, in dialog units: the free room under "Clear Table", in line
// with the three buttons above it.
constexpr int kExportX = 25;
constexpr int kExportY = 223;
constexpr int kExportWidth = 50;
constexpr int kExportHeight = 14;

// The line that says the table is a recorded run: beside the speed plot, in the free room left
// of it under the export button.
constexpr int kRecordedRunX = 12;
constexpr int kRecordedRunY = 243;
constexpr int kRecordedRunWidth = 84;
constexpr int kRecordedRunHeight = 84;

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

    m_exportButton = new QPushButton(tr("Export..."), this);
    m_exportButton->setAutoDefault(false);
    m_exportButton->setGeometry(Builder().MapDialogRect(kExportX, kExportY, kExportWidth, kExportHeight));
    m_exportButton->setToolTip(tr("Save the speed plot as a picture, or its curves as a table"));
    connect(m_exportButton, &QPushButton::clicked, this,
            [this] { ShowExportMenu(m_exportButton->mapToGlobal(QPoint(0, m_exportButton->height()))); });
    m_recordedRun = new QLabel(this);
    m_recordedRun->setObjectName(QStringLiteral("recordedRun"));
    m_recordedRun->setWordWrap(true);
    m_recordedRun->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_recordedRun->setGeometry(
        Builder().MapDialogRect(kRecordedRunX, kRecordedRunY, kRecordedRunWidth, kRecordedRunHeight));
    m_recordedRun->hide();
    m_plotSpeed.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_plotSpeed, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowExportMenu(m_plotSpeed.mapToGlobal(pos)); });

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

void CBLDCMotorPropertiesPage::OnUseCurves()
{
    m_tableBeforeNbPoints.reset();
    m_parameters.m_acceleratingRamp.UseLastRecording();
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    UpdateSpeedCurve();
    m_plotSpeed.Redraw();
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::OnClearTable()
{
    m_tableBeforeNbPoints.reset();
    m_parameters.m_acceleratingRamp.ResetTable();
    m_parameters.m_acceleratingRamp.m_bChanged = true;
    UpdateSpeedCurve();
    m_plotSpeed.Redraw();
    m_parameters.m_bModified = true;
}

void CBLDCMotorPropertiesPage::UpdateDutyCurve()
{
    if (m_dutyCurves.empty()) {
        auto curve = std::make_unique<CPlotCurve>();
        curve->m_color = kTableColor;
        curve->m_nPenWidth = kTableWidth;
        m_dutyCurves.push_back(std::move(curve));
    }
    CPlotCurve& curve = *m_dutyCurves.front();
    const CPositioningRamp& ramp = m_parameters.m_positioningRamp;
    curve.m_points.clear();
    for (int i = 0; i < kDutyPoints; ++i) {
        const long double x = static_cast<long double>(ramp.m_fSettlingTime) * static_cast<long double>(0.02f) * i;
        curve.m_points.push_back({float(x), float(ramp.GetDutyCycle(i))});
    }
    m_plotDuty.Redraw();
}

void CBLDCMotorPropertiesPage::AppendStepTimes(CPlotCurve& curve, const uint16_t* values, size_t count) const
{
    SpeedCurve::AppendStepTimes(curve.m_points, values, count, m_parameters.GetTimerClock(), m_parameters.m_nPolePairs);
}

void CBLDCMotorPropertiesPage::UpdateSpeedCurve()
{
    const CAcceleratingRamp& ramp = m_parameters.m_acceleratingRamp;
    const size_t segments = ramp.m_table.size();
    if (m_speedCurves.empty()) {
        auto curve = std::make_unique<CPlotCurve>();
        curve->m_color = kTableColor;
        curve->m_nPenWidth = kTableWidth;
        m_speedCurves.push_back(std::move(curve));
    }
    CPlotCurve& curve = *m_speedCurves.front();
    // At least one flag per segment of the table: the array grows with the count, so a record
    // buffer of the new length finds its places, and never shrinks, so that the digits a
    // count passes through while it is typed lose no flag.
    if (curve.m_dotted.size() < segments)
        curve.m_dotted.resize(segments, 0);
    curve.m_points.clear();
    curve.m_points.reserve(segments + 1);
    curve.m_points.push_back({0, 0});
    AppendStepTimes(curve, ramp.m_table.data(), segments);
    m_plotSpeed.Redraw();
    if (m_recordedRun) {
        const QString line = Checks::RecordedRunLine(m_parameters);
        m_recordedRun->setText(line);
        m_recordedRun->setVisible(!line.isEmpty());
    }
}

void CBLDCMotorPropertiesPage::SetRecordFlags(const uint8_t* data, int count)
{
    if (m_speedCurves.empty())
        UpdateSpeedCurve();
    std::vector<uint8_t>& flags = m_speedCurves.front()->m_dotted;
    // Bytes beyond the table's segments have no segment to mark.
    const size_t used = data && count > 0 ? std::min(flags.size(), size_t(count)) : 0;
    for (size_t i = 0; i < used; ++i)
        flags[i] = data[i] == 0 ? 1 : 0;
    m_plotSpeed.Redraw();
}

void CBLDCMotorPropertiesPage::AddRecordedCurve(const uint16_t* values, int count)
{
    const size_t n = values && count > 0 ? size_t(count) : 0;
    auto curve = std::make_unique<CPlotCurve>();
    curve->m_color = kRecordedColor;
    curve->m_nPenWidth = kRecordedWidth;
    curve->m_points.reserve(n + 1);
    curve->m_points.push_back({0, 0});
    AppendStepTimes(*curve, values, n);
    m_speedCurves.push_back(std::move(curve));
    m_parameters.m_acceleratingRamp.AddRecording(values, count, {m_parameters.m_nPolePairs, m_parameters.m_strClock});
    m_plotSpeed.Redraw();
}

QString CBLDCMotorPropertiesPage::SuggestedExportPath(const QString& extension) const
{
    const QFileInfo file(m_parameters.m_strFileName);
    QString base = file.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("speed");
    const QDir folder = !m_parameters.m_strFileName.isEmpty() && file.absoluteDir().exists() ? file.absoluteDir()
                                                                                            : QDir::current();
    return folder.filePath(base + QLatin1Char('.') + extension);
}

bool CBLDCMotorPropertiesPage::SavePlotImage(const QString& path)
{
    const QImage image = m_plotSpeed.grab().toImage();
    if (!image.isNull() && image.save(path, "PNG"))
        return true;
    Msg::Show(QStringLiteral("Cannot open %1 file for writing !").arg(path), QStringLiteral("Error !"), Msg::Ok);
    return false;
}

bool CBLDCMotorPropertiesPage::SaveCurvesCsv(const QString& path)
{
    // The table first, then the runs oldest first.
    std::vector<const CurvePoints*> curves;
    for (const auto& curve : m_speedCurves)
        curves.push_back(&curve->m_points);
    CTextFile file;
    bool written = file.Open(path, CTextFile::Replace);
    if (written) {
        file.Write(SpeedCurve::Csv(curves));
        written = file.Commit();
    }
    if (!written)
        Msg::Show(QStringLiteral("Cannot open %1 file for writing !").arg(path), QStringLiteral("Error !"), Msg::Ok);
    return written;
}

void CBLDCMotorPropertiesPage::ShowExportMenu(const QPoint& globalPos)
{
    if (m_exportMenu)
        return;
    QMenu menu(this);
    const QAction* image = menu.addAction(tr("Save Plot as PNG..."));
    const QAction* table = menu.addAction(tr("Save Curves as CSV..."));
    m_exportMenu = &menu;
    const QAction* chosen = menu.exec(globalPos);
    m_exportMenu = nullptr;
    // The file dialog opens once the menu is gone.
    if (chosen == image)
        OnSavePlotImage();
    else if (chosen == table)
        OnSaveCurvesCsv();
}

void CBLDCMotorPropertiesPage::OnSavePlotImage()
{
    const QString path = FileDialogs::PromptSaveFile(this, tr("PNG Images (*.png)"), SuggestedExportPath(QStringLiteral("png")));
    if (!path.isEmpty())
        SavePlotImage(path);
}

void CBLDCMotorPropertiesPage::OnSaveCurvesCsv()
{
    const QString path = FileDialogs::PromptSaveFile(this, tr("CSV Files (*.csv)"), SuggestedExportPath(QStringLiteral("csv")));
    if (!path.isEmpty())
        SaveCurvesCsv(path);
}
