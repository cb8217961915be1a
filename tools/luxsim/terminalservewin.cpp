// luxsim on Windows answers behind a TCP port only: pseudo-terminals are Linux's.
#include "simulation.h"

#include <cstdio>

int serveTerminal(const Options &)
{
    std::fprintf(stderr, "luxsim: on Windows the sensor answers behind a TCP port: --rtu-tcp PORT or --modbus-tcp PORT "
                         "(the pseudo-terminal and its COMn link are Linux's)\n");
    return 2;
}
