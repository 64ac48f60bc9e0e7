#pragma once

#include "protocol/ParameterWrites.h"
#include "protocol/Protocol.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

class CParameterFile;
struct ParameterTable;
class CTextFile;

// What the step times of a recorded run meant when the board recorded it.
struct RecordedRunSettings {
    int polePairs = 0;
    QString clock;
};

// The table of commutation step times with which the firmware accelerates the motor in
// sensorless mode before it locks on, and the runs the board recorded in Hall-sensor record
// mode. A step time counts timer-clock ticks divided by STEP_TIMER_DIVIDER.
class CAcceleratingRamp {
public:
    static constexpr int STEP_TIMER_DIVIDER = Protocol::kStepTimerDivider;
    // The link announces the number of points in 16 bits.
    static constexpr int MAX_NB_POINTS = 65535;

    CAcceleratingRamp() = default;
    virtual ~CAcceleratingRamp() = default;

    // How a parameter file keeps the table, one entry a line, for its reader to fill.
    static const ParameterTable& FileTable();

    // Reads the number of points and the table from a parameter file being loaded (the
    // entries as the reader found them, whatever number of points the file declares), lets a
    // recording made before win, and marks the table for sending. Save writes the table, then
    // the count.
    void Load(const CParameterFile& file);
    void Save(CTextFile& file) const;
    void WriteDefines(CTextFile& file);
    void WriteExterns(CTextFile& file);
    void WriteTables(CTextFile& file);
    // When pending, the writes the motor mode needs (none otherwise): in Hall-sensor mode the
    // number of points to record (with record mode only), in sensorless mode the number of
    // points and the table. SendTable hands them to the link and clears the pending flag.
    ParameterWrites PendingWrites(int nBldcMode, bool bRecordMode) const;
    void SendTable(CParameterSender& link, int nBldcMode, bool bRecordMode);

    // The table becomes m_nNbPoints zeros.
    void ResetTable();
    // Brings the table to m_nNbPoints entries: cut at the end, or grown by repeating the last
    // step time (zeros when empty).
    void ResizeTable();
    // The newest recording becomes the table; a recording shorter than the table repeats its
    // last step time to the end.
    void UseLastRecording();
    void ClearRecordings();
    using RunSettings = RecordedRunSettings;
    void AddRecording(const uint16_t* values, int count, RunSettings settings = {});
    // The settings run N (1 for the oldest) was recorded with; null when nobody told them.
    const RunSettings* SettingsOfRun(int run) const;

    bool m_bChanged = true;
    int m_nNbPoints = 0;
    std::vector<uint16_t> m_table;
    std::vector<std::vector<uint16_t>> m_recordings; // newest last
    std::vector<RunSettings> m_runSettings;          // beside m_recordings
    // "Nb Points" as the last loaded file gave it, before Load held it to 0..MAX_NB_POINTS.
    int m_nFileNbPoints = 0;
    // When Load let a recording replace the file's table: the run's number (1 for the oldest
    // recording, as the plot's curves count them), else 0. A table the user then clears or
    // takes from a run, or another Load, ends it.
    int m_nTableFromRun = 0;

private:
    // m_nNbPoints as a table size (a negative count is none).
    std::size_t TableSize() const;
    // Entry i of the table, 0 beyond its end.
    uint16_t Entry(int i) const;
};
