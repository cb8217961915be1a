#include "commandline.h"

#include "serial/filenamebytes.h"

namespace lux::ctl {

QStringList commandLineArguments(int argc, char *argv[])
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments << fileNameFromBytes(QByteArrayView(argv[i]));
    return arguments;
}

} // namespace lux::ctl
