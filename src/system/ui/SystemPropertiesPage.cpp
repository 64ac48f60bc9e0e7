#include "system/ui/SystemPropertiesPage.h"

#include "params/BLDCParameters.h"
#include "res/Resource.h"
#include "res/Templates.h"

CBLDCSystemPropertiesPage::CBLDCSystemPropertiesPage(QWidget* parent)
    : CPropertyPage(Res::DialogTemplate(Res::IDD_SYSTEM_PROPERTIES), parent)
{
    BuildTemplate();
}

void CBLDCSystemPropertiesPage::SetDiagnosisState(bool on, int marker, int state, char extra)
{
    m_diagnosis = {on, marker, state, extra};
}

void CBLDCSystemPropertiesPage::OnShowWindow(bool show)
{
    m_bVisible = show;
    if (show)
        ShowModeVariant();
}

void CBLDCSystemPropertiesPage::ShowModeVariant()
{
    // "Comparators" (sensorless) and "Diagnosis" (Hall sensors) share one place.
    if (QWidget* comparators = GetDlgItem(Res::IDC_COMPARATORS))
        comparators->setVisible(theParameters.m_nBldcMode == 1);
    if (QWidget* diagnosis = GetDlgItem(Res::IDC_DIAGNOSIS))
        diagnosis->setVisible(theParameters.m_nBldcMode == 0);
}
