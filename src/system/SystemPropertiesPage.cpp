/*
 * Builds its widgets from a dialog template at construction; afterwards it just stores the
 * diagnosis values and visibility it is given, redrawing nothing itself.
 */
#include "system/SystemPropertiesPage.h"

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
}
