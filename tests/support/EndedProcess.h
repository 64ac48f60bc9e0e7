#pragma once

#include <QtGlobal>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The id of a process that has ended (and been reaped): what the files of a killed run carry.
inline qint64 EndedProcessId()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return qint64(pid);
}
