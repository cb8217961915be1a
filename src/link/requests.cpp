#include "requests.h"

#include "crc16.h"
#include "numbers.h"

#include <cmath>

namespace lux {

FrameBody Request::body() const
{
    return { station, function, quint8(reg >> 8), quint8(reg & 0xFF), quint8(word >> 8), quint8(word & 0xFF) };
}

QByteArray Request::frame() const
{
    const FrameBody bytes = body();
    QByteArray frame(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    appendCrc(frame);
    return frame;
}

Request readRegisters(quint8 station, quint8 function, quint8 start, quint8 count)
{
    return { station, function, start, count };
}

Request readMeasurement(quint8 station)
{
    constexpr quint8 kReadHoldingRegisters = 0x03;
    constexpr quint8 kMeasurementRegisters = 3;
    return readRegisters(station, kReadHoldingRegisters, 0, kMeasurementRegisters);
}

bool broadcastable(quint8 function)
{
    return function == 0x05 || function == 0x06 || function == 0x0F || function == 0x10;
}

Request writeParameter(quint8 station, int row, quint16 value)
{
    return { station, kFunctionWriteRegister, quint16(kFirstParameterRegister + row), value };
}

Request changeAddress(quint8 presentAddress, quint8 newAddress)
{
    return { presentAddress, kFunctionWriteRegister, kAddressRegister, newAddress };
}

Request readAddress()
{
    return { kAddressReadStation, kFunctionReadAddress, 0x0200, 0x0001 };
}

quint8 parameterReadRegister(QStringView startRegisterText, int row)
{
    const auto start = parseNumber(startRegisterText);
    if (!start)
        return 0;
    const double reg = std::floor(*start + row + 4);
    return reg >= 0 && reg <= 255 ? quint8(reg) : 0;
}

std::optional<quint16> parameterWriteWord(int row, QStringView valueText)
{
    const auto number = parseNumber(valueText);
    if (!number)
        return std::nullopt;
    float v = float(*number);
    if (v < -65535.0f || v > 65535.0f)
        return std::nullopt;
    if (row == 0)
        v = v * 10000.0f;
    if (v < 0.0f)
        v = v + 65536.0f;
    const float w = std::nearbyint(v);
    if (w < 0.0f || w > 65535.0f)
        return std::nullopt;
    return quint16(w);
}

} // namespace lux
