#include "sensor.h"

#include "link/crc16.h"

namespace {

constexpr quint8 kIllegalFunction = 0x01;
constexpr quint8 kIllegalAddress = 0x02;
constexpr quint8 kIllegalValue = 0x03;

constexpr int kReadableRegisters = 8;
constexpr int kFirstParameter = 0x0A04;
constexpr int kParameterCount = 4;
constexpr int kAddressRegister = 0x0B00;
// The quantities Modbus allows in one read and in one multiple write.
constexpr int kMaxRead = 125;
constexpr int kMaxWrite = 123;

struct Range
{
    quint16 low, high;
};
// What the window's hints tell the operator each parameter accepts.
constexpr std::array<Range, kParameterCount> kParameterRanges{ {
    { 2000, 50000 }, // range scaling x10000: 0.2000-5.0000
    { 1, 2 },        // 1 query, 2 active upload and query
    { 1, 65000 },    // upload interval
    { 50, 2000 },    // offset, 1000 in the middle
} };

quint16 word(QByteArrayView frame, qsizetype at)
{
    return quint16(quint8(frame[at]) << 8 | quint8(frame[at + 1]));
}

bool inRange(int parameter, quint16 value)
{
    const Range range = kParameterRanges[size_t(parameter)];
    return value >= range.low && value <= range.high;
}

} // namespace

Sensor::Sensor(quint8 address) : m_address(address)
{
    setMeasurements(500, 2345, 6000, 10130);
}

void Sensor::setMeasurements(quint16 lux, qint16 temperature, quint16 humidity, quint16 pressure)
{
    // Negative temperatures go out as 16-bit two's complement.
    m_measurements = { lux, quint16(temperature), humidity, pressure };
}

QByteArray Sensor::exception(quint8 function, quint8 code) const
{
    QByteArray reply;
    reply.append(char(m_address)).append(char(function | 0x80)).append(char(code));
    lux::appendCrc(reply);
    return reply;
}

// Modbus checks in this order: the function, the quantity and the frame's length, then the
// addresses, then the values.
QByteArray Sensor::readRegisters(quint8 function, QByteArrayView frame) const
{
    if (frame.size() != 8)
        return exception(function, kIllegalValue);
    const int start = word(frame, 2);
    const int count = word(frame, 4);
    if (count < 1 || count > kMaxRead)
        return exception(function, kIllegalValue);
    if (start + count > kReadableRegisters)
        return exception(function, kIllegalAddress);
    return registers(function, start, count);
}

QByteArray Sensor::registers(quint8 function, int start, int count) const
{
    QByteArray reply;
    reply.append(char(m_address)).append(char(function)).append(char(count * 2));
    for (int r = start; r < start + count; ++r) {
        const quint16 value = r < 4 ? m_measurements[size_t(r)] : m_parameters[size_t(r - 4)];
        reply.append(char(value >> 8)).append(char(value & 0xFF));
    }
    lux::appendCrc(reply);
    return reply;
}

QByteArray Sensor::writeSingle(QByteArrayView frame)
{
    const quint8 function = quint8(frame[1]);
    if (frame.size() != 8)
        return exception(function, kIllegalValue);
    const int reg = word(frame, 2);
    const quint16 value = word(frame, 4);
    const int parameter = reg - kFirstParameter;
    if (parameter >= 0 && parameter < kParameterCount) {
        if (!inRange(parameter, value))
            return exception(function, kIllegalValue);
        m_parameters[size_t(parameter)] = value;
        return frame.toByteArray();
    }
    if (reg == kAddressRegister) {
        if (value < 1 || value > 35)
            return exception(function, kIllegalValue);
        // The echo still comes from the old address; the new one holds from the next frame.
        const QByteArray echo = frame.toByteArray();
        m_address = quint8(value);
        return echo;
    }
    return exception(function, kIllegalAddress);
}

QByteArray Sensor::writeMultiple(QByteArrayView frame)
{
    const quint8 function = quint8(frame[1]);
    if (frame.size() < 9)
        return exception(function, kIllegalValue);
    const int start = word(frame, 2);
    const int count = word(frame, 4);
    const int byteCount = quint8(frame[6]);
    if (count < 1 || count > kMaxWrite || byteCount != 2 * count || frame.size() != 9 + byteCount)
        return exception(function, kIllegalValue);
    const int first = start - kFirstParameter;
    if (first < 0 || first + count > kParameterCount)
        return exception(function, kIllegalAddress);
    // All or nothing: one value out of range leaves every parameter as it was.
    for (int i = 0; i < count; ++i) {
        if (!inRange(first + i, word(frame, 7 + 2 * i)))
            return exception(function, kIllegalValue);
    }
    for (int i = 0; i < count; ++i)
        m_parameters[size_t(first + i)] = word(frame, 7 + 2 * i);
    QByteArray reply = frame.first(6).toByteArray();
    lux::appendCrc(reply);
    return reply;
}

std::optional<QByteArray> Sensor::answer(QByteArrayView frame)
{
    if (frame.size() < 4 || !lux::hasValidCrc(frame))
        return std::nullopt;
    const quint8 address = quint8(frame[0]);
    const quint8 function = quint8(frame[1]);

    if (address == kAddressReadAddress && function == kFunctionReadAddress) {
        QByteArray reply;
        reply.append(char(kAddressReadAddress)).append(char(kFunctionReadAddress)).append(char(1));
        reply.append(char(m_address));
        lux::appendCrc(reply);
        return reply;
    }

    if (address == kBroadcastAddress) {
        // Every device applies a broadcast write and none answers; reads mean nothing there.
        if (m_refusal)
            return std::nullopt;
        if (function == 0x06)
            writeSingle(frame);
        else if (function == 0x10)
            writeMultiple(frame);
        return std::nullopt;
    }
    if (address != m_address)
        return std::nullopt;
    if (m_refusal)
        return exception(function, *m_refusal);

    switch (function) {
    case 0x03:
    case 0x04:
        return readRegisters(function, frame);
    case 0x06:
        return writeSingle(frame);
    case 0x10:
        return writeMultiple(frame);
    default:
        return exception(function, kIllegalFunction);
    }
}

QByteArray Sensor::uploadFrame() const
{
    return registers(0x03, 0, 3);
}
