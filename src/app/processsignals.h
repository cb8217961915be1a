#pragma once

#include <csignal>

// The program's own signal set-up, made first thing in main(). A test that checks what the
// program does under these conditions makes the same call in the process it checks.
inline void setUpProgramSignals()
{
#ifdef SIGXFSZ
    // Past a file-size limit (ulimit -f, prlimit --fsize) the default of SIGXFSZ ends the process
    // in the middle of a write. Ignored, the write fails with EFBIG as on a full disk, and what
    // was writing handles it: a recording stops with the reason and its whole rows, a save of the
    // settings keeps the old file and says it failed.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
