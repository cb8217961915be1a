#include "ctl/commandline.h"

#include <QCoreApplication>

namespace lux::ctl {

QStringList commandLineArguments(int, char *[])
{
    // argv is in the ANSI code page here; Qt reads the UTF-16 command line.
    return QCoreApplication::arguments();
}

} // namespace lux::ctl
