#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace lux {

// CRC-16/MODBUS: poly 0xA001 reflected, init 0xFFFF, no final XOR.
// On the wire the low-order byte goes first.
quint16 crc16Modbus(QByteArrayView bytes);

// Appends the CRC of everything in frame so far, low byte first.
void appendCrc(QByteArray &frame);

// True when the last two bytes are the CRC of the ones before them.
bool hasValidCrc(QByteArrayView frame);

} // namespace lux
