#pragma once

class CTextFile;

// Placeholder interface; the settings object's members and behaviour are filled in with it.
class CBLDCStates {
public:
    CBLDCStates() = default;
    virtual ~CBLDCStates() = default;

    void Load() {}
    void Save() {}
    void WriteDefines(CTextFile&) {}
    void WriteExterns(CTextFile&) {}
    void WriteTables(CTextFile&) {}
    void SendPatterns() {}

    bool m_bHallPatternsChanged = true;
    bool m_bPWMPatternsChanged = true;
};
