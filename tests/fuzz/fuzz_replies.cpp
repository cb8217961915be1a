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
    // One byte counted: byte 3; two or more: the register at bytes 3 and 4, if it fits a byte.
    const auto address = lux::addressReadBack(reply);
    const bool asRegister = reply.size() > 4 && quint8(reply[2]) >= 2;
    const int expected = reply.size() <= 3 ? -1
        : asRegister ? ((quint8(reply[3]) << 8 | quint8(reply[4])) > 0xFF ? -1 : quint8(reply[4]))
                     : quint8(reply[3]);
    if (address.has_value() != (expected >= 0) || (address && *address != expected))
        std::abort();
    return 0;
}
