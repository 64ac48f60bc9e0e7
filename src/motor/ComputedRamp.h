#pragma once

#include "protocol/ParameterWrites.h"

#include "motor/RampTable.h"

class CTextFile;

// What the positioning ramp and the ramp-up are alike in: the duty cycle of each of their fifty
// points follows from their settings, and so do the table of Timer13 compare values and the
// step length, computed whenever the table is written or sent and never stored.
class CComputedRamp {
public:
    // What the link and the generated files call one such ramp's table.
    struct Names {
        int tableIndex;      // the link's parameter index of the table
        int stepLengthIndex; // and of the step length
        const char* defines; // printf format of the defines, given the number of points
        const char* externs;
        const char* heading; // of the table in BLDC_Params.c
        const char* declaration;
        const char* countLimitFormat;
        long double factor; // of the generated table's compare values
    };

    virtual ~CComputedRamp() = default;

    // The generated files' defines, declarations and table for the Timer13 period that the
    // generated file declares.
    void WriteDefines(CTextFile& file);
    void WriteExterns(CTextFile& file);
    void WriteTables(CTextFile& file, int nTimer13Period);

    // Duty cycle in percent of point i; 0 outside the table.
    virtual long double GetDutyCycle(int i) const = 0;
    // Milliseconds per point.
    virtual int GetStepLength() const = 0;
    // Compare value of point i for the Timer13 period, with the factor the board gets.
    int GetCompareValue(int i, int period) const;
    // The fifty compare values.
    RampTable::Values GetTable(int period, long double factor = RampTable::kHundredth) const;

    // The writes of the table for this Timer13 period and its step length, when pending (none
    // otherwise); SendTable hands them to the link and clears the pending flag.
    ParameterWrites PendingWrites(int nTimer13Period) const;
    void SendTable(CParameterSender& link, int nTimer13Period);

    bool m_bChanged = true;

protected:
    explicit CComputedRamp(const Names& names)
        : m_pNames(&names)
    {
    }
    CComputedRamp(const CComputedRamp&) = default;
    CComputedRamp& operator=(const CComputedRamp&) = default;

private:
    const Names* m_pNames; // static, one per kind of ramp
};
