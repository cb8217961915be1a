// Reply decoding under any exchange state: arbitrary reply length, parameter row, start-register
// text and reply bytes. Beyond the sanitizers, every decoded text must read back as a number.
#include "link/numbers.h"
#include "link/replies.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const qint16 replyLen = qint16(data[0] | data[1] << 8);
    const int row = data[2] % 4;
    const size_t textLength = std::min<size_t>(data[3], size - 4);
    const QString startText = QString::fromUtf8(reinterpret_cast<const char *>(data + 4), qsizetype(textLength));
    const QByteArrayView reply(data + 4 + textLength, qsizetype(size - 4 - textLength));

    const int slot = lux::measurementStartSlot(startText);
    if (slot > 22)
        std::abort();
    const auto values = lux::decodeMeasurement(reply, replyLen, slot);
    const size_t pairs = replyLen >= 6 ? size_t((replyLen - 6) / 2 + 1) : 0;
    if (values.size() != pairs)
        std::abort();
    for (const lux::MeasuredValue &value : values) {
        if (!lux::parseNumber(value.text))
            std::abort();
    }
    if (!lux::parseNumber(lux::parameterText(row, lux::parameterRegister(reply))))
        std::abort();
    const auto address = lux::addressReadBack(reply);
    if (address.has_value() != (reply.size() > 3))
        std::abort();
    return 0;
}
