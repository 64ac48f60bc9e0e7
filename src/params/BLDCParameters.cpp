#include "params/BLDCParameters.h"

CBLDCParameters theParameters;

CBLDCParameters::CBLDCParameters() = default;
CBLDCParameters::~CBLDCParameters() = default;
