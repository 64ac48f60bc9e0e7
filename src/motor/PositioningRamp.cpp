#include "motor/PositioningRamp.h"

#include "files/TextFile.h"
#include "store/ParameterFile.h"
#include "protocol/Protocol.h"

#include <cmath>

namespace {
// The generated table's values have always used the single-precision 0.01.
constexpr CComputedRamp::Names kNames = {
    Protocol::PositioningTable,
    Protocol::PositioningStepLength,
    "// Number of points for positioning ramp\n#define POSITIONING_RAMP_NB_POINTS %d\n",
    "extern unsigned short code PositioningTable[];\nextern ubyte code PositioningTableCountLimit;\n",
    "// Positioning table\n",
    "unsigned short code PositioningTable[POSITIONING_RAMP_NB_POINTS]=\n",
    "ubyte code PositioningTableCountLimit = 0x%.2x;\n",
    RampTable::kHundredthSingle,
};
} // namespace

CPositioningRamp::CPositioningRamp()
    : CComputedRamp(kNames)
{
}

long double CPositioningRamp::GetDutyCycle(int i) const
{
    if (i < 0 || i >= RAMP_NB_POINTS)
        return 0.0L;
    const long double settling = m_fSettlingTime;
    const long double maximum = m_fMaxDutyCycle;
    switch (m_nProfile) {
    case Linear:
        // The last point is 49, not 50, so the ramp stops just short of the maximum: with 25 % it
        // ends at about 24.5 %.
        return static_cast<long double>(i) * maximum * static_cast<long double>(0.02f);
    case Exponential: {
        // Point i lies at i * T / 50 and the time constant is T / 5; without a settling
        // time that is 0 / 0, so take the limit.
        const long double x = settling == 0.0L
            ? static_cast<long double>(i) / 10.0L
            : (static_cast<long double>(i) * settling * static_cast<long double>(0.02f))
                / (settling * static_cast<long double>(0.2f));
        // The settling time cancels out and x is i / 10, so it sets only the step length, not the
        // shape. Point 49 reaches 1 - exp(-4.9), about 99.3 % of the maximum.
        return maximum * (1.0L - std::exp(-x));
    }
    default:
        // Load does not check the profile's range; an unknown number gives 0 % throughout, so each
        // compare value equals the period.
        return 0.0L;
    }
}

int CPositioningRamp::GetStepLength() const
{
    // A settling time of 0.5 s gives 10 ms per point, 500 ms over the fifty points.
    return RampTable::StepLength(m_fSettlingTime);
}

namespace {
const char* const kSection = "Motor Properties\\Positionning Ramp";
const char* const kSettlingTime = "Settling Time";
const char* const kMaxDutyCycle = "Maximum Duty Cycle";
const char* const kProfile = "Profile";
} // namespace

void CPositioningRamp::Load(const CParameterFile& file)
{
    RampTable::ReadFloat(file, kSection, kSettlingTime, "0.5", m_fSettlingTime);
    RampTable::ReadFloat(file, kSection, kMaxDutyCycle, "25.0", m_fMaxDutyCycle);
    m_nProfile = file.ReadInt(kSection, kProfile, Exponential);
    m_bChanged = true;
}

void CPositioningRamp::Save(CTextFile& file) const
{
    CParameterFile::WriteString(file, kSection, kSettlingTime, RampTable::FormatFloat(m_fSettlingTime));
    CParameterFile::WriteString(file, kSection, kMaxDutyCycle, RampTable::FormatFloat(m_fMaxDutyCycle));
    CParameterFile::WriteInt(file, kSection, kProfile, m_nProfile);
}
