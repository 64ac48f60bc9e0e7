#pragma once

#include <QTemporaryDir>

#include <cstdlib>

// A private folder for what a fuzz target writes, in memory when the system offers it (the
// writers sync their files), removed when the run ends.
inline QTemporaryDir& FuzzScratchDir()
{
    static QTemporaryDir* dir = [] {
        auto* made = new QTemporaryDir(QStringLiteral("/dev/shm/torquell-fuzz-XXXXXX"));
        if (!made->isValid()) {
            delete made;
            made = new QTemporaryDir;
        }
        if (!made->isValid())
            std::abort();
        std::atexit([] { delete &FuzzScratchDir(); });
        return made;
    }();
    return *dir;
}
