#include "link/FileTraces.h"

#include "platform/Paths.h"

CFileTraces::CFileTraces()
{
    m_rs232Log.Open(Paths::TracePath(QStringLiteral("rs232.txt")));
    m_debugLog.Open(Paths::TracePath(QStringLiteral("debug.txt")));
}

CFileTraces::~CFileTraces() = default;

void CFileTraces::ReceiveTrace(QByteArrayView text)
{
    if (!m_bReceiveLogOpened) {
        m_bReceiveLogOpened = true;
        m_receiveLog.Open(Paths::TracePath(QStringLiteral("test.txt")));
    }
    if (!m_receiveLog.IsOpen())
        return;
    m_receiveLog.Write(text);
    m_receiveLog.Flush();
}

void CFileTraces::ByteTrace(QByteArrayView text)
{
    if (!m_rs232Log.IsOpen())
        return;
    m_rs232Log.Write(text);
    if (text.endsWith('\n'))
        m_rs232Log.Flush();
}

void CFileTraces::DebugLine(QByteArrayView line)
{
    if (m_debugLog.IsOpen())
        m_debugLog.Write(line);
}

void CFileTraces::RecordDump(QByteArrayView text)
{
    CTextFile dump;
    if (!dump.Open(Paths::TracePath(QStringLiteral("DebugBuffer.txt"))))
        return;
    dump.Write(text);
    dump.Close();
}

void CFileTraces::MessageDone()
{
    m_debugLog.Flush();
    m_rs232Log.Flush();
}
