#include "motor/RampUp.h"

#include "files/TextFile.h"
#include "store/ParameterFile.h"
#include "protocol/Protocol.h"

namespace {
constexpr CComputedRamp::Names kNames = {
    Protocol::RampUpTable,
    Protocol::RampUpStepLength,
    "#define RAMP_UP_NB_POINTS %d\n",
    "extern ubyte code RampUpCountLimit;\nextern unsigned short code RampUpTable[];\n",
    "// Ramp Up table\n",
    "unsigned short code RampUpTable[RAMP_UP_NB_POINTS]=\n",
    "ubyte code RampUpCountLimit = 0x%.2x;\n",
    RampTable::kHundredth,
};
} // namespace

CRampUp::CRampUp()
    : CComputedRamp(kNames)
{
}

long double CRampUp::GetDutyCycle(int i) const
{
    if (i < 0 || i >= RAMP_NB_POINTS)
        return 0.0L;
    const long double start = m_fDutyCycleStart;
    const long double end = m_fDutyCycleEnd;
    // From 15 % to 30 %, point 49 is 15 + 15 * 49 * 0.02, about 29.7 %, so the end value itself is
    // not reached. An end below the start gives a falling line.
    return start + (end - start) * static_cast<long double>(i) * static_cast<long double>(0.02f);
}

int CRampUp::GetStepLength() const
{
    // An end time of 1.0 s gives 20 ms per point.
    return RampTable::StepLength(m_fEndTime);
}

namespace {
const char* const kSection = "Motor Properties\\Ramp Up";
const char* const kDutyCycleStart = "Duty Cycle Start";
const char* const kDutyCycleEnd = "Duty Cycle End";
const char* const kEndTime = "End Time";
} // namespace

void CRampUp::Load(const CParameterFile& file)
{
    RampTable::ReadFloat(file, kSection, kDutyCycleStart, "15.0", m_fDutyCycleStart);
    RampTable::ReadFloat(file, kSection, kDutyCycleEnd, "30.0", m_fDutyCycleEnd);
    RampTable::ReadFloat(file, kSection, kEndTime, "1.0", m_fEndTime);
    m_bChanged = true;
}

void CRampUp::Save(CTextFile& file) const
{
    // Six decimals are kept, so a reloaded setting can differ slightly from the one in memory.
    CParameterFile::WriteString(file, kSection, kDutyCycleStart, RampTable::FormatFloat(m_fDutyCycleStart));
    CParameterFile::WriteString(file, kSection, kDutyCycleEnd, RampTable::FormatFloat(m_fDutyCycleEnd));
    CParameterFile::WriteString(file, kSection, kEndTime, RampTable::FormatFloat(m_fEndTime));
}
