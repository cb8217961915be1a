// Any text typed into a field: the number parser, both byte conversions and the parameter word.
// A conversion may only succeed on a text the parser accepts, and must land in its range.
#include "link/numbers.h"
#include "link/replies.h"
#include "link/requests.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto number = lux::parseNumber(text);
    if (number && !std::isfinite(*number))
        std::abort();
    const auto floored = lux::floorByte(text);
    const auto rounded = lux::roundByte(text);
    if ((floored || rounded) && !number)
        std::abort();
    if (floored && double(*floored) != std::floor(*number))
        std::abort();
    for (int row = 0; row < 4; ++row) {
        const auto word = lux::parameterWriteWord(row, text);
        if (word && (!number || std::fabs(*number) > 65535))
            std::abort();
        (void)lux::parameterReadRegister(text, row);
    }
    (void)lux::measurementStartSlot(text);
    return 0;
}
