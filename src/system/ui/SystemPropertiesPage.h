#pragma once

#include "platform/ui/PropertyPage.h"

// The "System Properties" page (template 133): power stage, operating mode, clock, PWM
// frequency, pole pairs and the views of the commutation table. Its controls are on the
// template; their handlers come with the page's own work.
class CBLDCSystemPropertiesPage final : public CPropertyPage {
    Q_OBJECT
public:
    explicit CBLDCSystemPropertiesPage(QWidget* parent = nullptr);

    // The board's diagnosis report (or all zero to clear it), for the state list's highlight.
    void SetDiagnosisState(bool on, int marker, int state, char extra);

    struct DiagnosisState {
        bool on = false;
        int marker = 0;
        int state = 0;
        char extra = 0;
    };
    const DiagnosisState& Diagnosis() const { return m_diagnosis; }

    bool m_bVisible = false;
    bool m_bInitialized = false;

protected:
    void OnShowWindow(bool show) override;

private:
    void ShowModeVariant();

    DiagnosisState m_diagnosis;
};
