#pragma once

class CTextFile;

// Placeholder interface; the settings object's members and behaviour are filled in with it.
class CAcceleratingRamp {
public:
    CAcceleratingRamp() = default;
    virtual ~CAcceleratingRamp() = default;

    void Load() {}
    void Save() {}
    void WriteDefines(CTextFile&) {}
    void WriteExterns(CTextFile&) {}
    void WriteTables(CTextFile&) {}
    void SendTable() {}

    bool m_bChanged = true;
};
