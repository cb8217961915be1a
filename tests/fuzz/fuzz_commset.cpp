// Any content of comm.set. What the reader accepts must survive a save and a read unchanged.
#include "serial/settingsfile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto settings = parsePortSettings(QByteArrayView(data, qsizetype(size)));
    if (!settings)
        return 0;
    const auto again = parsePortSettings(formatPortSettings(*settings));
    if (!again || again->commNum != settings->commNum || again->commRate != settings->commRate)
        std::abort();
    return 0;
}
