#pragma once

#include "motor/AcceleratingRamp.h"
#include "motor/PositioningRamp.h"
#include "motor/RampUp.h"
#include "system/BLDCStates.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>

class CMSComm;
class CParameterFile;
struct ParameterTable;
class CTextFile;

// Everything the user sets for the motor and the power stage, the values derived from it, the
// values last reported by the board and the pending flags. The desktop tool has one set (in
// src/app); the pages, the code generator (CodeGen), the board link and its
// motor commands (CBoardLink, CMotorCommands) are given the set they work on, so any number of
// sets (the command line's, a test's) can live side by side. The set knows nothing of the
// link: m_pComm is the port a board link has bound to it, and only link/ uses it.
class CBLDCParameters {
public:
    CBLDCParameters();
    virtual ~CBLDCParameters();
    CBLDCParameters(const CBLDCParameters&) = delete;
    CBLDCParameters& operator=(const CBLDCParameters&) = delete;

    // --- derived values
    int GetTimerClock() const;
    // The timer clock in Hz of a clock text: 37500000 for "10MHz", 40000000 for any other.
    static int TimerClockFor(const QString& clock);
    void ComputeTimer13();
    // Every setting to be sent again: freshly loaded firmware, a board that may have missed bytes,
    // or settings put back by undo.
    void MarkEverythingPending();
    // ComputeTimer13's derivation for a timer clock in Hz and a PWM frequency in kHz; false,
    // and period and divider untouched, when no divider gives a period (a negative frequency).
    static bool Timer13For(int clock, int pwmFrequency, int& period, int& divider);
    uint8_t GetPassiveState() const;

    // --- store (parameter files and the profile)
    // `read`, when given, receives the bytes the settings were read from (empty when none), so
    // that a caller sends on what was checked instead of reading the file again.
    void Load(const QString& fileName, QByteArray* read = nullptr);
    void Save(const QString& fileName);
    int ReadInt(const QString& section, const QString& key, int defaultValue);
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue);
    void WriteInt(const QString& section, const QString& key, int value);
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Load's reading step on a parameter file's content already in memory (empty content gives
    // every default). Load ends here once it has read its file; the fuzz target and the
    // command line's defaults start here. Neither the file name nor the profile is touched.
    void LoadContent(const QByteArray& content);
    // The same on a file read already, for a caller that looked into it first; read with
    // FileTables, its tables go straight from the scan into the set.
    void LoadContent(const CParameterFile& file);
    // The tables of a parameter file, one entry a line, for its reader to fill as it scans.
    static std::span<const ParameterTable> FileTables();
    // Save's writing step into a file that is open already (a memory buffer too); neither the
    // file name nor the profile is touched.
    void SaveContent(CTextFile& file);

    // --- members, in their declared order
    bool m_bComparatorsMode = false;
    int m_nBridgeDriver = 0;
    int m_nBridgeConfiguration = 0;
    QString m_strClock;
    int m_nControlValue = 0;
    int m_nMotorStatus = 0;
    uint8_t m_nMotorState = 0;
    int m_nTimer13Period = 0;
    int m_nTimer13Divider = 0;
    bool m_bModified = true;
    QString m_strFileName;
    int m_nComPort = 0;
    CMSComm* m_pComm = nullptr; // bound by the board link (CBoardLink) while it lives
    QString m_strHexFolder;
    bool m_bSendScalars = true;
    CBLDCStates m_states;
    int m_nBridgeModulation = 0;
    int m_nInactiveHighSide = 0;
    int m_nInactiveLowSide = 0;
    int m_nBldcMode = 0;
    int m_nPolePairs = 0;
    int m_nPwmFrequency = 0;
    bool m_bRecordMode = false;
    bool m_bDiagnosisMode = false;
    CPositioningRamp m_positioningRamp;
    CAcceleratingRamp m_acceleratingRamp;
    CRampUp m_rampUp;
    int m_nLockingEvents = 0;
    int m_nNonSamplingEvents = 0;
    bool m_bMotorDirection = false;
    // The open parameter file while Load or Save runs (the CParameterFile being read or the
    // CTextFile being written); null otherwise, when the readers answer their defaults and the
    // writers do nothing.
    void* m_pFile = nullptr;

private:
    void ReadSettings(const CParameterFile& file);
    QByteArrayView FindValue(const QString& section, const QString& key) const;

    const CParameterFile* m_pReading = nullptr;
    CTextFile* m_pWriting = nullptr;
};
