// The link receiver on arbitrary bytes from the board: no crash, no read outside a message,
// no runaway memory, whatever the frames claim. The first byte picks the parameter set's
// mode (Hall or sensorless, diagnosis, clock, pole pairs, period); the rest is the line.
#include "FuzzScratch.h"

#include "link/LinkPages.h"
#include "link/LinkReceiver.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>

namespace {

// Touches every byte it is handed, so that a read beyond a message shows.
class CTouchingPages final : public CLinkPages {
public:
    unsigned sum = 0;
    void SetMotorStatus(int status, int state) override { sum += unsigned(status + state); }
    void SetSpeed(float) override {}
    void SetDutyCycle(float) override {}
    void SetDiagnosisState(bool, int marker, int state, char extra) override { sum += unsigned(marker + state + extra); }
    void SetRecordFlags(const uint8_t* data, int count) override
    {
        for (int i = 0; i < count; ++i)
            sum += data[i];
    }
    void AddRecordedCurve(const uint16_t* values, int count) override
    {
        for (int i = 0; i < count; ++i)
            sum += values[i];
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The traces land in the working folder: a private one.
    if (!QDir::setCurrent(FuzzScratchDir().path()))
        std::abort();
    // The record request finds no port: the receiver reports that through the hook.
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t setup = data[0];
    theParameters.m_nBldcMode = setup & 1;
    theParameters.m_bDiagnosisMode = (setup & 2) != 0;
    theParameters.m_strClock = (setup & 4) ? QStringLiteral("10MHz") : QStringLiteral("10.667MHz");
    theParameters.m_nPolePairs = (setup >> 3) & 3; // 0 included: a speed of inf must not hurt
    theParameters.m_nTimer13Period = (setup & 0x20) ? 0 : 1874;

    CTouchingPages pages;
    CLinkReceiver receiver(&pages);
    for (size_t i = 1; i < size; ++i) {
        receiver.ProcessLinkByte(data[i]);
        if (receiver.m_rxState < 0 || receiver.m_rxState > 4 || receiver.m_rxLength > 0xFFFF
            || receiver.m_rxIndex > receiver.m_rxLength)
            std::abort();
    }
    return 0;
}
