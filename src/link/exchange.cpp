#include "exchange.h"

#include "mbap.h"

#include "crc16.h"

namespace lux {

namespace {

constexpr quint8 kExceptionFlag = 0x80;
constexpr qsizetype kExceptionLength = 5;
constexpr qsizetype kUploadLength = 11;
constexpr quint8 kUploadByteCount = 6;
constexpr quint8 kAddressReadFunction = 0x25;
// Station, function, byte count ahead of the data; the CRC after it.
constexpr qsizetype kReadOverhead = 5;
constexpr qsizetype kEchoLength = 8;
// Station, function and the two CRC bytes: the least a valid frame holds.
constexpr qsizetype kShortestFrame = 4;

quint8 at(QByteArrayView bytes, qsizetype i)
{
    return i < bytes.size() ? quint8(bytes[i]) : 0;
}

quint16 quantity(QByteArrayView request)
{
    return quint16(at(request, 4) << 8 | at(request, 5));
}

// The data bytes a read of function 1 to 4 answers with; -1 for other functions.
qsizetype readDataBytes(QByteArrayView request)
{
    switch (at(request, 1)) {
    case 0x01:
    case 0x02:
        return (qsizetype(quantity(request)) + 7) / 8;
    case 0x03:
    case 0x04:
        return 2 * qsizetype(quantity(request));
    default:
        return -1;
    }
}

// The device that answers the address read is the one whose address we do not know, so its
// station byte tells nothing; every other answer comes from the station asked.
bool fromStationAsked(RequestKind kind, QByteArrayView request, QByteArrayView frame)
{
    return kind == RequestKind::AddressRead || kind == RequestKind::Upload || at(frame, 0) == at(request, 0);
}

bool answersQuery(QByteArrayView request, QByteArrayView frame)
{
    if (at(frame, 0) != at(request, 0) || at(frame, 1) != at(request, 1))
        return false;
    switch (at(request, 1)) {
    case 0x05:
    case 0x06:
        return frame == request;
    case 0x0F:
    case 0x10:
        return frame.first(6) == request.first(6);
    default:
        break;
    }
    const qsizetype data = readDataBytes(request);
    return data < 0 || qsizetype(at(frame, 2)) == data;
}

bool answers(RequestKind kind, QByteArrayView request, QByteArrayView frame)
{
    switch (kind) {
    case RequestKind::Measurement:
    case RequestKind::ParameterRead:
        return answersQuery(request, frame);
    case RequestKind::ParameterWrite:
    case RequestKind::AddressChange:
        return frame == request;
    case RequestKind::AddressRead:
        return at(frame, 1) == kAddressReadFunction && at(frame, 2) >= 1;
    case RequestKind::Upload:
        return (at(frame, 1) == 0x03 || at(frame, 1) == 0x04) && at(frame, 2) == kUploadByteCount;
    case RequestKind::Unsolicited:
        break;
    }
    return false;
}

} // namespace

qsizetype expectedReplyLength(RequestKind kind, QByteArrayView request, QByteArrayView received)
{
    switch (kind) {
    case RequestKind::Measurement:
    case RequestKind::ParameterRead:
        switch (at(request, 1)) {
        case 0x05:
        case 0x06:
        case 0x0F:
        case 0x10:
            return kEchoLength;
        default:
            break;
        }
        if (const qsizetype data = readDataBytes(request); data >= 0)
            return kReadOverhead + data;
        return 0;
    case RequestKind::ParameterWrite:
    case RequestKind::AddressChange:
        return kEchoLength;
    case RequestKind::AddressRead:
        // The byte count of the answer tells its length; a count of 0 answers nothing.
        return received.size() > 2 && at(received, 1) == kAddressReadFunction && at(received, 2) >= 1
            ? kReadOverhead + at(received, 2)
            : 0;
    case RequestKind::Upload:
        return kUploadLength;
    case RequestKind::Unsolicited:
        break;
    }
    return 0;
}

Verdict judgeReply(RequestKind kind, QByteArrayView request, QByteArrayView received, bool silent)
{
    if (kind == RequestKind::Unsolicited)
        return { Outcome::Unsolicited, 0, received.size() };
    if (received.isEmpty())
        return { silent ? Outcome::Unanswered : Outcome::Open, 0, 0 };

    // An exception frame is shorter than every answer, so it is recognised before the rest waits.
    if (received.size() >= kExceptionLength && (at(received, 1) & kExceptionFlag)
        && hasValidCrc(received.first(kExceptionLength))) {
        const bool refusal = fromStationAsked(kind, request, received)
            && (kind == RequestKind::Upload || at(received, 1) == (at(request, 1) | kExceptionFlag));
        if (refusal)
            return { Outcome::Refused, at(received, 2), kExceptionLength };
        return { Outcome::Mismatched, 0, kExceptionLength };
    }

    const qsizetype expected = expectedReplyLength(kind, request, received);
    if (expected > 0 && received.size() >= expected && hasValidCrc(received.first(expected))) {
        const QByteArrayView frame = received.first(expected);
        return { answers(kind, request, frame) ? Outcome::Answered : Outcome::Mismatched, 0, expected };
    }
    if (!silent)
        return { Outcome::Open, 0, 0 };
    // The line fell silent. A whole frame of a shape the request does not fix (a function this
    // master does not know) answers when it comes from the station and function asked.
    if (received.size() >= kShortestFrame && hasValidCrc(received)) {
        const bool shapeUnknown = expected == 0 && kind != RequestKind::AddressRead;
        const bool answered = shapeUnknown && at(received, 0) == at(request, 0) && at(received, 1) == at(request, 1);
        return { answered ? Outcome::Answered : Outcome::Mismatched, 0, received.size() };
    }
    return { Outcome::Garbled, 0, received.size() };
}

QByteArray rtuReply(const Exchange &exchange)
{
    if (exchange.framing == Framing::Rtu)
        return exchange.reply;
    const QByteArray rtu = rtuOfMbap(QByteArrayView(exchange.reply).first(std::min(exchange.reply.size(), mbapFrameLength(exchange.reply))));
    return rtu.isEmpty() ? exchange.reply : rtu;
}

bool looksEchoed(RequestKind kind, QByteArrayView request, QByteArrayView received)
{
    const bool read = kind == RequestKind::Measurement || kind == RequestKind::ParameterRead
        || kind == RequestKind::AddressRead;
    if (!read || request.isEmpty() || received.size() <= request.size() || !received.startsWith(request))
        return false;
    return judgeReply(kind, request, received.sliced(request.size()), true).outcome == Outcome::Answered;
}

QByteArray rtuRequest(const Exchange &exchange)
{
    if (exchange.framing == Framing::Rtu)
        return exchange.request;
    const QByteArray rtu = rtuOfMbap(exchange.request);
    return rtu.isEmpty() ? exchange.request : rtu;
}

} // namespace lux
