#pragma once

#include <QString>

class CTextFile;

// A trace that cannot be written (a full disk, a folder that refuses files) is told to the user
// once per run, through the message hook as a warning; the link goes on without it.
namespace TraceFailure {

// Reports the failure of the trace `fileName` ("rs232.txt", shown with the folder the traces
// go to) unless one was reported already. From inside the event loop the report is posted, so
// that a message box never opens in the middle of a received message.
void Report(const QString& fileName, const QString& reason);

// After writing or flushing a trace: reports it when a write failed.
void Check(const CTextFile& trace, const QString& fileName);

// The next failure is reported again (for tests, which run many links in one process).
void Rearm();

} // namespace TraceFailure
