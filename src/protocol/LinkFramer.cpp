#include "protocol/LinkFramer.h"

bool CLinkFramer::Push(uint8_t byte)
{
    switch (m_rxState) {
    case WaitStart:
        m_bHeld = false;
        if (byte == Protocol::kStartOfFrame)
            m_rxState = Header;
        return false;
    case Header:
        m_rxLength = byte & Protocol::kLengthMask;
        m_rxType = byte & Protocol::kTypeMask;
        m_rxIndex = 0;
        if (m_rxLength == 0) {
            m_rxState = WaitStart;
            return true;
        }
        m_rxState = m_rxLength == Protocol::kExtendedLength ? LengthHigh : Data;
        return false;
    case Data:
        if (!m_bHeld) {
            m_rxData.clear();
            m_bHeld = true;
        }
        m_rxData.push_back(byte);
        ++m_rxIndex;
        if (m_rxIndex < m_rxLength)
            return false;
        m_rxState = WaitStart;
        return true;
    case LengthHigh:
        m_rxLength = uint32_t(byte) * 256;
        m_rxState = LengthLow;
        return false;
    case LengthLow:
        m_rxLength = (m_rxLength + byte) & Protocol::kMaxLength;
        if (m_rxLength == 0) {
            m_rxState = WaitStart;
            return true;
        }
        m_rxState = Data;
        return false;
    default:
        m_rxState = WaitStart;
        return false;
    }
}
