#include "sensor.h"

#include "link/crc16.h"

Sensor::Sensor(quint8 address) : m_address(address)
{
    setMeasurements(500, 2345, 6000, 10130);
}

void Sensor::setMeasurements(quint16 lux, qint16 temperature, quint16 humidity, quint16 pressure)
{
    // Negative temperatures go out as 16-bit two's complement.
    m_measurements = { lux, quint16(temperature), humidity, pressure };
}

QByteArray Sensor::exception(quint8 address, quint8 function, quint8 code)
{
    QByteArray reply;
    reply.append(char(address)).append(char(function | 0x80)).append(char(code));
    lux::appendCrc(reply);
    return reply;
}

QByteArray Sensor::readRegisters(quint8 function, int start, int count) const
{
    if (count < 1 || count > 125 || start < 0 || start + count > 8)
        return exception(m_address, function, 0x02);
    QByteArray reply;
    reply.append(char(m_address)).append(char(function)).append(char(count * 2));
    for (int r = start; r < start + count; ++r) {
        const quint16 value = r < 4 ? m_measurements[r] : m_parameters[r - 4];
        reply.append(char(value >> 8)).append(char(value & 0xFF));
    }
    lux::appendCrc(reply);
    return reply;
}

std::optional<QByteArray> Sensor::answer(QByteArrayView request)
{
    if (request.size() != 8 || !lux::hasValidCrc(request))
        return std::nullopt;
    const quint8 address = quint8(request[0]);
    const quint8 function = quint8(request[1]);
    const int reg = quint8(request[2]) << 8 | quint8(request[3]);
    const quint16 value = quint16(quint8(request[4]) << 8 | quint8(request[5]));

    if (address == kBroadcastReadAddress && function == kFunctionReadAddress) {
        QByteArray reply;
        reply.append(char(kBroadcastReadAddress)).append(char(kFunctionReadAddress)).append(char(1));
        reply.append(char(m_address));
        lux::appendCrc(reply);
        return reply;
    }
    if (address != m_address)
        return std::nullopt;

    switch (function) {
    case 0x03:
    case 0x04:
        return readRegisters(function, reg, value);
    case 0x06:
        if (reg >= 0x0A04 && reg <= 0x0A07) {
            m_parameters[reg - 0x0A04] = value;
            return request.toByteArray();
        }
        if (reg == 0x0B00) {
            if (value < 1 || value > 35)
                return exception(m_address, function, 0x03);
            // The echo still comes from the old address; the new one holds from the next frame.
            const QByteArray echo = request.toByteArray();
            m_address = quint8(value);
            return echo;
        }
        return exception(m_address, function, 0x02);
    default:
        return exception(m_address, function, 0x01);
    }
}

QByteArray Sensor::uploadFrame() const
{
    return readRegisters(0x03, 0, 3);
}
