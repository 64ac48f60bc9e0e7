#include "motor/ComputedRamp.h"

#include "files/TextFile.h"

int CComputedRamp::GetCompareValue(int i, int period) const
{
    return RampTable::CompareValue(period, GetDutyCycle(i), RampTable::kHundredth);
}

RampTable::Values CComputedRamp::GetTable(int period, long double factor) const
{
    RampTable::Values values{};
    for (int i = 0; i < RAMP_NB_POINTS; ++i)
        values[static_cast<size_t>(i)] = RampTable::CompareValue(period, GetDutyCycle(i), factor);
    return values;
}

void CComputedRamp::WriteDefines(CTextFile& file)
{
    file.Printf(m_pNames->defines, RAMP_NB_POINTS);
}

void CComputedRamp::WriteExterns(CTextFile& file)
{
    file.Printf("%s", m_pNames->externs);
}

void CComputedRamp::WriteTables(CTextFile& file, int nTimer13Period)
{
    RampTable::Write(file, m_pNames->heading, m_pNames->declaration, GetTable(nTimer13Period, m_pNames->factor),
                     m_pNames->countLimitFormat, GetStepLength());
}
