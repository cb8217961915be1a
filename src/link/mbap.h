#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace lux {

// Modbus TCP: the PDU of an RTU frame (function and data, no address and no CRC) behind the
// seven-byte MBAP header: transaction id, protocol 0, the length of what follows, the unit id
// (the RTU frame's address byte). All 16-bit fields high byte first.
inline constexpr qsizetype kMbapHeaderLength = 7;
inline constexpr quint16 kMbapProtocol = 0;

// The MBAP frame carrying an RTU frame (address, PDU, CRC); empty for a frame too short to have a PDU.
QByteArray mbapOfRtu(quint16 transaction, QByteArrayView rtuFrame);

// Bytes of the whole MBAP frame that begins `received`: 6 + its length field, once the header's
// first six bytes are in; 0 before. A length field below 2 (no unit id and function) gives the
// six header bytes alone, so a broken header is judged and left behind, never waited on.
qsizetype mbapFrameLength(QByteArrayView received);

quint16 mbapTransaction(QByteArrayView frame);
quint16 mbapProtocol(QByteArrayView frame);

} // namespace lux
