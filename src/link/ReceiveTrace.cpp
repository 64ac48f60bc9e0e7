#include "link/ReceiveTrace.h"

#include "link/TraceFailure.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace ReceiveTrace {

void Write(uint8_t byte)
{
    static const QString name = QStringLiteral("test.txt");
    static CTextFile trace;
    static bool opened = false;
    if (!opened) {
        opened = true; // once per run; a file that cannot be opened is not written
        if (!trace.Open(Paths::TracePath(name)))
            TraceFailure::Report(name, trace.ErrorString());
    }
    if (!trace.IsOpen())
        return;
    trace.Printf("0x%.2x ", byte);
    trace.Flush();
    TraceFailure::Check(trace, name);
}

} // namespace ReceiveTrace
