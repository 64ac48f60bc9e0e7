#pragma once

#include "files/TextFile.h"
#include "link/LinkTraceSink.h"

// The link's traces as files in the trace folder (the current folder unless the program chose
// another at start), written in text mode: "rs232.txt" and
// "debug.txt" are opened (replacing earlier files) when this is made and kept for its life,
// "test.txt" at the first received byte, "DebugBuffer.txt" anew for every dump. A file that
// cannot be opened or written is not written, and the failure is reported once (TraceFailure).
class CFileTraces : public CLinkTraceSink {
public:
    CFileTraces();
    ~CFileTraces() override;
    CFileTraces(const CFileTraces&) = delete;
    CFileTraces& operator=(const CFileTraces&) = delete;

    void ReceiveTrace(QByteArrayView text) override;
    void ByteTrace(QByteArrayView text) override;
    void DebugLine(QByteArrayView line) override;
    void RecordDump(QByteArrayView text) override;
    void MessageDone() override;

private:
    CTextFile m_receiveLog;
    bool m_bReceiveLogOpened = false; // tried once; a file that cannot be opened stays unwritten
    CTextFile m_rs232Log;
    CTextFile m_debugLog;
};
