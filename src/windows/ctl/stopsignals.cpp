#include "ctl/stopsignals.h"

#include "serial/win32eventwait.h"

#include <csignal>

#include <windows.h>

// Ctrl+C, Ctrl+Break and a closed console window as the Qt signal, on the main thread: the
// handler, on a thread of the system's, only sets an event that a notifier waits for.

namespace lux::ctl {
namespace {

HANDLE g_stop = nullptr;
Win32EventWait *g_wait = nullptr;
volatile LONG g_which = 0;

BOOL WINAPI onConsoleEvent(DWORD type)
{
    InterlockedExchange(&g_which, type == CTRL_C_EVENT ? SIGINT : SIGTERM);
    SetEvent(g_stop);
    return TRUE;
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    g_stop = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_wait = new Win32EventWait(g_stop, [this] { onReadable(); });
    g_wait->arm();
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    // A handle closed while the system's thread pool still waits on it is undefined behaviour.
    delete g_wait;
    g_wait = nullptr;
    CloseHandle(g_stop);
    g_stop = nullptr;
}

void StopSignals::onReadable()
{
    g_wait->arm();
    emit stopRequested(int(InterlockedExchange(&g_which, 0)));
}

} // namespace lux::ctl
