#include "link/ReceiveTrace.h"

#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace ReceiveTrace {

void Write(uint8_t byte)
{
    static CTextFile trace;
    static bool opened = false;
    if (!opened) {
        opened = true; // once per run; a file that cannot be opened is not written
        trace.Open(Paths::TracePath(QStringLiteral("test.txt")));
    }
    trace.Printf("0x%.2x ", byte);
    trace.Flush();
}

} // namespace ReceiveTrace
