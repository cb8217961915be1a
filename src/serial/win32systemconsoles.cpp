#include "systemconsoles.h"

// Windows keeps no kernel console on a COM port: nothing is one.

SystemConsoles SystemConsoles::read(const QString &sysfsRoot)
{
    Q_UNUSED(sysfsRoot);
    return {};
}

bool SystemConsoles::contains(const QString &device) const
{
    Q_UNUSED(device);
    return false;
}
