#include "link/FileTraces.h"

#include "link/TraceFailure.h"
#include "platform/Paths.h"

namespace {
const QString kReceiveTrace = QStringLiteral("test.txt");
const QString kRs232Trace = QStringLiteral("rs232.txt");
const QString kDebugTrace = QStringLiteral("debug.txt");
const QString kRecordDump = QStringLiteral("DebugBuffer.txt");

// Opens a trace; one that cannot be opened is not written, and the user hears of it once.
void OpenTrace(CTextFile& trace, const QString& name)
{
    if (!trace.Open(Paths::TracePath(name)))
        TraceFailure::Report(name, trace.ErrorString());
}

void FlushTrace(CTextFile& trace, const QString& name)
{
    if (!trace.IsOpen())
        return;
    trace.Flush();
    // Checked after the flush, because a buffered write may fail only when it reaches the file.
    TraceFailure::Check(trace, name);
}
} // namespace

CFileTraces::CFileTraces()
{
    // What a killed run left in the folder is set right before the traces go there.
    CTextFile::RecoverAndTell(Paths::TraceFolder());
    OpenTrace(m_rs232Log, kRs232Trace);
    OpenTrace(m_debugLog, kDebugTrace);
}

CFileTraces::~CFileTraces()
{
    FlushTrace(m_rs232Log, kRs232Trace);
    FlushTrace(m_debugLog, kDebugTrace);
}

void CFileTraces::ReceiveTrace(QByteArrayView text)
{
    if (!m_bReceiveLogOpened) {
        m_bReceiveLogOpened = true;
        OpenTrace(m_receiveLog, kReceiveTrace);
    }
    if (!m_receiveLog.IsOpen())
        return;
    m_receiveLog.Write(text);
    FlushTrace(m_receiveLog, kReceiveTrace);
}

void CFileTraces::ByteTrace(QByteArrayView text)
{
    if (!m_rs232Log.IsOpen())
        return;
    m_rs232Log.Write(text);
    // Text without a line end stays buffered until a later line end or MessageDone.
    if (text.endsWith('\n'))
        FlushTrace(m_rs232Log, kRs232Trace);
}

void CFileTraces::DebugLine(QByteArrayView line)
{
    if (m_debugLog.IsOpen())
        m_debugLog.Write(line);
}

void CFileTraces::RecordDump(QByteArrayView text)
{
    CTextFile dump;
    OpenTrace(dump, kRecordDump);
    if (!dump.IsOpen())
        return;
    dump.Write(text);
    FlushTrace(dump, kRecordDump);
    dump.Close();
}

void CFileTraces::MessageDone()
{
    // Brings out a byte line not yet ended and the debug lines, which DebugLine leaves buffered.
    FlushTrace(m_rs232Log, kRs232Trace);
    FlushTrace(m_debugLog, kDebugTrace);
}
