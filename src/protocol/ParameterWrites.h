#pragma once

#include <cstdint>
#include <vector>

// One parameter write of the motor link: the value travels as its low 16 bits, the sub-index
// too (the link frames it, see Protocol.h).
struct ParameterWrite {
    int index = 0;
    int subIndex = 0;
    int value = 0;

    bool operator==(const ParameterWrite&) const = default;
};
using ParameterWrites = std::vector<ParameterWrite>;

// Where the settings objects send the writes they have pending. The motor link frames them and
// puts them on the wire; a port that fails throws there, and the sender's pending flag stays
// set, so the table goes again at the next Start.
class CParameterSender {
public:
    virtual ~CParameterSender() = default;
    virtual void SendParameters(const ParameterWrites& writes) = 0;
};
