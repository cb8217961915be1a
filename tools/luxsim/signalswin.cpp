// luxsim's end on Windows: Ctrl+C, Ctrl+Break or its console window closed.
#include "simulation.h"

#include <windows.h>

namespace {

BOOL WINAPI requestStop(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        stopRequested = 1;
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void installStopSignals(const Options &)
{
    SetConsoleCtrlHandler(requestStop, TRUE);
}
