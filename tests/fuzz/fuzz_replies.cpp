// Reply decoding under any exchange state: arbitrary reply length, parameter row, start-register
// text and reply bytes. Beyond the sanitizers, every decoded text must read back as a number, and
// the same bytes taken as a Modbus TCP frame give a length from its header and, when whole, the
// simulator's RTU frame with the same unit and PDU and a correct CRC.
#include "link/crc16.h"
#include "link/exchange.h"
#include "link/mbap.h"
#include "link/numbers.h"
#include "link/replies.h"
#include "mbaprequest.h"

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

    const qsizetype length = lux::mbapFrameLength(reply);
    const qsizetype announced = reply.size() < 6 ? -1 : (quint8(reply[4]) << 8 | quint8(reply[5]));
    if (length != (announced < 0 ? 0 : announced < 2 ? 6 : 6 + announced))
        std::abort();
    const QByteArray rtu = rtuOfMbap(reply);
    const bool whole = length >= 8 && reply.size() == length;
    if (rtu.isEmpty() == whole)
        std::abort();
    if (whole) {
        if (rtu.size() != length - 4 || !lux::hasValidCrc(rtu) || QByteArrayView(rtu).first(rtu.size() - 2) != reply.sliced(6))
            std::abort();
        if (lux::mbapProtocol(reply) == lux::kMbapProtocol && lux::mbapOfRtu(lux::mbapTransaction(reply), rtu) != reply)
            std::abort();
        const QByteArray request = QByteArray::fromHex("01030000000305CB");
        lux::judgeReply(lux::RequestKind::Measurement, request, rtu, true);
        lux::judgeMbapReply(lux::RequestKind::Measurement, lux::mbapOfRtu(1, request), reply);
    }
    return 0;
}
