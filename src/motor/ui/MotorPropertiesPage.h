#pragma once

#include "motor/ui/PlotCurve.h"
#include "motor/ui/RampPlot.h"
#include "platform/ui/PropertyPage.h"

#include <cstdint>

// The "Motor Properties" page (template 109): positioning ramp, ramp-up, accelerating table and
// the recorded runs, with the duty-cycle plot (1011) and the speed plot (1031). The edits'
// handlers come with the page's own work.
class CBLDCMotorPropertiesPage final : public CPropertyPage {
    Q_OBJECT
public:
    explicit CBLDCMotorPropertiesPage(QWidget* parent = nullptr);

    // From the link's receiver: the flags of a sensorless record buffer, the step times of a
    // Hall-sensor record. The arrays are valid during the call only.
    void SetRecordFlags(const uint8_t* data, int count);
    void AddRecordedCurve(const uint16_t* values, int count);

    CRampPlot m_plotSpeed;
    CRampPlot m_plotDuty;
    CPlotCurveArray m_speedCurves;
    CPlotCurveArray m_dutyCurves;
    bool m_bInitialized = false;
};
