#pragma once

#include "boardsim/SimOptions.h"

#include <csignal>

// Serves the boards the options ask for until a signal in `stopSignals` other than SIGUSR1
// (reset the chip) and SIGUSR2 (pull the cable and plug it back) comes; the exit code.
int ServeOne(const SimOptions& options, const sigset_t& stopSignals);
// Several boards in one process: the same signals act on every board.
int ServeMany(const SimOptions& options, const sigset_t& stopSignals);
