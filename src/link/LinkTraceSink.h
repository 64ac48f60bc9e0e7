#pragma once

#include <QByteArrayView>

// Where the motor link writes its traces. The desktop tool and the command line hand it files
// (CFileTraces); tests and fuzzing may hand it anything, or nothing at all, and the link then
// formats no trace text. Every text arrives formatted, with '\n' line ends.
class CLinkTraceSink {
public:
    virtual ~CLinkTraceSink() = default;

    // "test.txt": every byte the port delivered, as "0x%.2x " on one endless line.
    virtual void ReceiveTrace(QByteArrayView text) = 0;
    // "rs232.txt": every byte the receiver took, "0x%.2x ", a line break after every 32nd.
    virtual void ByteTrace(QByteArrayView text) = 0;
    // "debug.txt": one line per decoded message.
    virtual void DebugLine(QByteArrayView line) = 0;
    // "DebugBuffer.txt": the whole dump of one Hall-sensor record buffer, replacing the last.
    virtual void RecordDump(QByteArrayView text) = 0;
    // A message has been handled: a moment to let the traces reach the disk.
    virtual void MessageDone() {}
};
