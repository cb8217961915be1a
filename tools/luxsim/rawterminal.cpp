#include "rawterminal.h"

#include <pty.h>
#include <termios.h>

std::optional<RawTerminalPair> openRawTerminalPair()
{
    RawTerminalPair pair;
    char name[256] = {};
    if (openpty(&pair.master, &pair.slave, name, nullptr, nullptr) != 0)
        return std::nullopt;
    termios tio{};
    tcgetattr(pair.slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(pair.slave, TCSANOW, &tio);
    pair.slavePath = QString::fromLocal8Bit(name);
    return pair;
}
