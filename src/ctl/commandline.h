#pragma once

#include <QStringList>

namespace lux::ctl {

// The program's arguments as given, after QCoreApplication has been made: on POSIX from argv's
// bytes, a file name that is not UTF-8 held so that it reaches the system unchanged
// (serial/filenamebytes.h); on Windows the UTF-16 command line Qt reads.
QStringList commandLineArguments(int argc, char *argv[]);

} // namespace lux::ctl
