// The motor link's receive side on arbitrary bytes from the board: no crash, no read outside a
// message, no runaway memory, whatever the frames claim. The first byte picks the parameter
// set's mode (Hall or sensorless, diagnosis, clock, pole pairs, period); the rest is the line.
// Traces are off (no sink) and there is no port: the answers to the board fail as a pulled
// cable would, through the message hook. Nothing touches a file. One link serves every input,
// restarted each time, so that an input costs its bytes and not the link's construction.
#include "link/MotorLink.h"
#include "params/BLDCParameters.h"
#include "platform/Message.h"

#include <cstdint>
#include <cstdlib>

// A record buffer of the largest size makes a list of 32,767 step times: with ASan's defaults each
// such input lands in fresh memory (a 256 MB quarantine of freed blocks) that is first filled
// with a marker byte, and the page faults and fills cost more than the decoding. A report still
// names the faulting access, and the freed blocks of several inputs still wait in the quarantine.
// The environment's ASAN_OPTIONS come on top.
extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=16:detect_leaks=0";
}

namespace {

// Touches every byte it is handed, so that a read beyond a message shows.
unsigned g_sum = 0;

// The link's set, with no port bound: nobody is answered.
CBLDCParameters& parameters()
{
    static CBLDCParameters* set = new CBLDCParameters;
    return *set;
}

CMotorLink& link()
{
    static CMotorLink* made = [] {
        auto* link = new CMotorLink(nullptr, parameters(), nullptr);
        QObject::connect(link, &CMotorLink::MotorStatusReported, [](int status, int state) { g_sum += unsigned(status + state); });
        QObject::connect(link, &CMotorLink::DiagnosisStateReported,
                         [](bool, int marker, int state, char extra) { g_sum += unsigned(marker + state + extra); });
        QObject::connect(link, &CMotorLink::RecordFlagsReceived, [](const QByteArray& flags) {
            for (const char flag : flags)
                g_sum += uint8_t(flag);
        });
        QObject::connect(link, &CMotorLink::RecordedCurveReceived, [](const QList<uint16_t>& steps) {
            for (const uint16_t step : steps)
                g_sum += step;
        });
        return link;
    }();
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Msg::SetHandler([](const QString&, const QString&, unsigned) { return int(Msg::IdOk); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t setup = data[0];
    parameters().m_nBldcMode = setup & 1;
    parameters().m_bDiagnosisMode = (setup & 2) != 0;
    parameters().m_strClock = (setup & 4) ? QStringLiteral("10MHz") : QStringLiteral("10.667MHz");
    parameters().m_nPolePairs = (setup >> 3) & 3; // 0 included: a speed of inf must not hurt
    parameters().m_nTimer13Period = (setup & 0x20) ? 0 : 1874;

    CMotorLink& receiver = link();
    receiver.RestartReceiver();
    receiver.ProcessLinkBytes(QByteArrayView(data + 1, qsizetype(size - 1)));
    const CLinkFramer& framer = receiver.Framer();
    if (framer.m_rxState < 0 || framer.m_rxState > 4 || framer.m_rxLength > 0xFFFF || framer.m_rxIndex > framer.m_rxLength)
        std::abort();
    return 0;
}
