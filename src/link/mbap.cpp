/*
 * Rewraps an RTU frame for Modbus TCP and reads header fields back from received bytes, keeping no
 * state between calls.
 */
#include "mbap.h"

namespace lux {
namespace {

constexpr qsizetype kRtuOverhead = 3;   // address and two CRC bytes around the PDU
constexpr qsizetype kLengthFieldEnd = 6; // transaction, protocol and length come first

quint16 word(QByteArrayView bytes, qsizetype at)
{
    // Without the quint8 casts a char of 0x80 or more could sign-extend into the high byte.
    // Callers check that both bytes exist.
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

void appendWord(QByteArray &bytes, quint16 value)
{
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
}

} // namespace

QByteArray mbapOfRtu(quint16 transaction, QByteArrayView rtuFrame)
{
    if (rtuFrame.size() < kRtuOverhead + 1)
        return {};
    const QByteArrayView pdu = rtuFrame.sliced(1, rtuFrame.size() - kRtuOverhead);
    QByteArray frame;
    frame.reserve(kMbapHeaderLength + pdu.size());
    appendWord(frame, transaction);
    appendWord(frame, kMbapProtocol);
    // The length also counts the unit id: an 8-byte RTU request has a 5-byte PDU, so 6 goes here
    // and the frame is 12 bytes.
    appendWord(frame, quint16(pdu.size() + 1));
    frame.append(rtuFrame[0]);
    frame.append(pdu.data(), pdu.size());
    return frame;
}

qsizetype mbapFrameLength(QByteArrayView received)
{
    if (received.size() < kLengthFieldEnd)
        return 0;
    const quint16 length = word(received, 4);
    return length < 2 ? kLengthFieldEnd : kLengthFieldEnd + length;
}

quint16 mbapTransaction(QByteArrayView frame)
{
    return frame.size() >= 2 ? word(frame, 0) : 0;
}

quint16 mbapProtocol(QByteArrayView frame)
{
    return frame.size() >= 4 ? word(frame, 2) : 0;
}

} // namespace lux
