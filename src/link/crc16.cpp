/*
 * Computes the Modbus checksum bit by bit, without a table. Appending and checking share that one
 * calculation, so the two cannot drift apart.
 */
#include "crc16.h"

namespace lux {

quint16 crc16Modbus(QByteArrayView bytes)
{
    quint16 reg = 0xFFFF;
    for (const char c : bytes) {
        reg ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? quint16((reg >> 1) ^ 0xA001) : quint16(reg >> 1);
    }
    return reg;
}

void appendCrc(QByteArray &frame)
{
    const quint16 crc = crc16Modbus(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
}

bool hasValidCrc(QByteArrayView frame)
{
    // Below three bytes, nothing would be left for the two CRC bytes to cover.
    if (frame.size() < 3)
        return false;
    const quint16 crc = crc16Modbus(frame.first(frame.size() - 2));
    return quint8(frame[frame.size() - 2]) == (crc & 0xFF) && quint8(frame[frame.size() - 1]) == (crc >> 8);
}

} // namespace lux
