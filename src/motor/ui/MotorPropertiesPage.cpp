#include "motor/ui/MotorPropertiesPage.h"

#include "res/Resource.h"
#include "res/Templates.h"

CBLDCMotorPropertiesPage::CBLDCMotorPropertiesPage(QWidget* parent)
    : CPropertyPage(Res::DialogTemplate(Res::IDD_MOTOR_PROPERTIES), parent)
{
    Bind(Res::IDC_SPEED_PLOT_RAMP, &m_plotSpeed);
    Bind(Res::IDC_DUTY_PLOT, &m_plotDuty);
    BuildTemplate();
    m_plotDuty.SetCurves(&m_dutyCurves);
    m_plotDuty.SetLabels(QStringLiteral("time (s)"), QStringLiteral("duty cycle (%)"));
    m_plotSpeed.SetCurves(&m_speedCurves);
    m_plotSpeed.SetLabels(QStringLiteral("time (s)"), QStringLiteral("speed (rpm)"));
}

void CBLDCMotorPropertiesPage::SetRecordFlags(const uint8_t* /*data*/, int /*count*/)
{
    m_plotSpeed.Redraw();
}

void CBLDCMotorPropertiesPage::AddRecordedCurve(const uint16_t* /*values*/, int /*count*/)
{
    m_plotSpeed.Redraw();
}
