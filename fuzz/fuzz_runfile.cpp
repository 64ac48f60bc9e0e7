// The run-file reader a replay streams from, on arbitrary bytes: no crash, no hang, no memory
// that grows with the input beyond a line. The first byte picks how much each read asks of the
// file (1 to 256 bytes), so that lines cut by a read are put together; what the reader gives
// must not depend on it: the records and the verdict equal those of one read of everything.
#include "record/RunFile.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" const char* __asan_default_options()
{
    return "malloc_context_size=0:max_malloc_fill_size=0:quarantine_size_mb=16:detect_leaks=0";
}

namespace {

struct Read {
    bool opened = false;
    QString error;
    QByteArray parameters;
    std::vector<RunEvent> events;
    bool ended = false;
};

Read readAll(const QByteArray& content, qsizetype chunk)
{
    Read read;
    CRunFileReader reader;
    reader.SetChunkSize(chunk);
    read.opened = reader.OpenContent(content, &read.error);
    if (!read.opened)
        return read;
    read.parameters = reader.Parameters();
    RunEvent event;
    while (reader.Next(event)) {
        // A delivery or a write always holds bytes; a time is never read from nothing.
        if ((event.kind == RunEvent::Received || event.kind == RunEvent::Sent) && event.data.isEmpty())
            std::abort();
        read.events.push_back(event);
    }
    read.error = reader.Error();
    read.ended = reader.Ended();
    if (read.ended != (!read.events.empty() && std::any_of(read.events.begin(), read.events.end(), [](const RunEvent& e) {
                           return e.kind == RunEvent::End;
                       })))
        std::abort();
    return read;
}

bool same(const Read& a, const Read& b)
{
    if (a.opened != b.opened || a.error != b.error || a.parameters != b.parameters || a.ended != b.ended
        || a.events.size() != b.events.size())
        return false;
    for (size_t i = 0; i < a.events.size(); ++i)
        if (a.events[i].kind != b.events[i].kind || a.events[i].us != b.events[i].us || a.events[i].data != b.events[i].data)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = qsizetype(data[0]) + 1;
    const QByteArray content(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if (!same(readAll(content, chunk), readAll(content, content.size() + 1)))
        std::abort();
    return 0;
}
