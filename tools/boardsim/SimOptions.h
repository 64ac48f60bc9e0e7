#pragma once

#include "boardsim/BootLoader.h"

#include <QString>

#include <vector>

class QCoreApplication;

// One board's faults, as the options name them: the same for every board (--silent), or for
// board I alone (--fault I:silent, --fault I:refuse-block=B).
struct Faults {
    bool pace = false;
    bool noLock = false;
    bool silent = false;
    int drop = 0;
    int corrupt = 0;
    long long pullAfter = -1;
    int pullAtBlock = -1;
    CBootLoader::Faults loader;
};

// What torquell-boardsim's command line asks for.
struct SimOptions {
    int count = 1;
    std::vector<Faults> faults; // one per board
    QString comName;            // "COMn" of --setup; empty without it
    int polePairs = 1;          // as given; the board takes at least 1
    bool verbose = false;
    bool hasLink = false;
    QString link; // --link PATH as given
    QString dump; // --dump-memory FILE as given
};

// Reads the command line (--help ends the program here). 0, or the exit code for
// an option that is wrong, with why on stderr.
int ReadOptions(const QCoreApplication& app, SimOptions& options);
