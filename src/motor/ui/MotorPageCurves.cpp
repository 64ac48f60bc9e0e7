// The Motor Properties page's two plots: the duty cycle of the positioning ramp, and the speed
// of the accelerating table with the runs the board recorded (and the flags of a sensorless
// record, dotting the table's curve).
#include "motor/ui/MotorPropertiesPage.h"

#include "motor/RampTable.h"
#include "motor/SpeedCurve.h"
#include "params/BLDCParameters.h"
#include "params/SetChecks.h"

#include <QLabel>

#include <algorithm>

namespace {

constexpr int kDutyPoints = RAMP_NB_POINTS;

// The first curve of a plot is the table's, made when the plot has none yet.
CPlotCurve& TableCurve(CPlotCurveArray& curves)
{
    if (curves.empty()) {
        auto curve = std::make_unique<CPlotCurve>();
        curve->m_color = CBLDCMotorPropertiesPage::kTableColor;
        curve->m_nPenWidth = CBLDCMotorPropertiesPage::kTableWidth;
        curves.push_back(std::move(curve));
    }
    return *curves.front();
}

} // namespace

void CBLDCMotorPropertiesPage::UpdateDutyCurve()
{
    CPlotCurve& curve = TableCurve(m_dutyCurves);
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
    CPlotCurve& curve = TableCurve(m_speedCurves);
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
