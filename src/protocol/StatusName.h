#pragma once

#include <QString>

namespace Protocol {

// The motor status and state of a status report in words: "Running, Locked", "Stopped, User Stop".
QString StatusName(int status, int state);

} // namespace Protocol
