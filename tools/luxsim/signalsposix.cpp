// luxsim's signals on Linux: the end, and SIGUSR1 toggling the silent stations or connecting the
// next fresh sensor.
#include "simulation.h"

#include <csignal>

namespace {

void requestStop(int)
{
    stopRequested = 1;
}

void toggleSilence(int)
{
    silenceToggles = silenceToggles + 1;
}

void requestConnect(int)
{
    connectsRequested.fetch_add(1);
}

} // namespace

void installStopSignals(const Options &options)
{
    // SIGHUP too: closing the terminal luxsim was started from must not leave a dangling COMn.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    std::signal(SIGHUP, requestStop);
    std::signal(SIGUSR1, options.fresh ? requestConnect : toggleSilence);
    std::signal(SIGPIPE, SIG_IGN); // a client gone mid-write is a closed connection, not the end
}
