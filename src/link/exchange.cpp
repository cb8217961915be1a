#include "exchange.h"

#include "mbap.h"

#include "crc16.h"

#include <algorithm>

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
constexpr qsizetype kCrcLength = 2;

// Where a frame's integrity comes from: the CRC at the end of an RTU frame, or the TCP stream
// under a Modbus TCP unit id and PDU (which carry no check of their own).
enum class Integrity : quint8 { Crc, Stream };

qsizetype trailer(Integrity integrity)
{
    return integrity == Integrity::Crc ? kCrcLength : 0;
}

bool intact(QByteArrayView frame, Integrity integrity)
{
    return integrity == Integrity::Stream || hasValidCrc(frame);
}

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

namespace {

Verdict judgeFrame(RequestKind kind, QByteArrayView request, QByteArrayView received, bool silent, Integrity integrity)
{
    if (kind == RequestKind::Unsolicited)
        return { Outcome::Unsolicited, 0, received.size() };
    if (received.isEmpty())
        return { silent ? Outcome::Unanswered : Outcome::Open, 0, 0 };

    // An exception frame is shorter than every answer, so it is recognised before the rest waits.
    const qsizetype exceptionLength = kExceptionLength - kCrcLength + trailer(integrity);
    if (received.size() >= exceptionLength && (at(received, 1) & kExceptionFlag)
        && intact(received.first(exceptionLength), integrity)) {
        const bool refusal = fromStationAsked(kind, request, received)
            && (kind == RequestKind::Upload || at(received, 1) == (at(request, 1) | kExceptionFlag));
        if (refusal)
            return { Outcome::Refused, at(received, 2), exceptionLength };
        return { Outcome::Mismatched, 0, exceptionLength };
    }

    qsizetype expected = expectedReplyLength(kind, request, received);
    if (expected > 0)
        expected += trailer(integrity) - kCrcLength;
    if (expected > 0 && received.size() >= expected && intact(received.first(expected), integrity)) {
        const QByteArrayView frame = received.first(expected);
        return { answers(kind, request, frame) ? Outcome::Answered : Outcome::Mismatched, 0, expected };
    }
    if (!silent)
        return { Outcome::Open, 0, 0 };
    // The line fell silent. A whole frame of a shape the request does not fix (a function this
    // master does not know) answers when it comes from the station and function asked.
    if (received.size() >= kShortestFrame - kCrcLength + trailer(integrity) && intact(received, integrity)) {
        const bool shapeUnknown = expected == 0 && kind != RequestKind::AddressRead;
        const bool answered = shapeUnknown && at(received, 0) == at(request, 0) && at(received, 1) == at(request, 1);
        return { answered ? Outcome::Answered : Outcome::Mismatched, 0, received.size() };
    }
    return { Outcome::Garbled, 0, received.size() };
}

// A reply whose byte count disagrees with the length its header announced is broken on the way,
// not an answer of another shape.
bool mbapConsistent(QByteArrayView frame)
{
    constexpr qsizetype kFunction = kMbapHeaderLength;
    if (frame.size() <= kFunction + 1)
        return true;
    const quint8 function = quint8(frame[kFunction]);
    const bool counted = (function >= 0x01 && function <= 0x04) || function == kAddressReadFunction;
    return !counted || quint8(frame[kFunction + 1]) == frame.size() - kFunction - 2;
}

quint16 wordAt(QByteArrayView bytes, qsizetype i)
{
    return quint16(at(bytes, i) << 8 | at(bytes, i + 1));
}

} // namespace

Verdict judgeReply(RequestKind kind, QByteArrayView request, QByteArrayView received, bool silent)
{
    return judgeFrame(kind, request, received, silent, Integrity::Crc);
}

Verdict judgeMbapReply(RequestKind kind, QByteArrayView request, QByteArrayView frame)
{
    const qsizetype unitAt = kMbapHeaderLength - 1;
    if (frame.size() <= unitAt + 1 || request.size() <= unitAt || mbapProtocol(frame) != kMbapProtocol
        || !mbapConsistent(frame))
        return { Outcome::Garbled, 0, frame.size() };
    Verdict verdict = judgeFrame(kind, request.sliced(unitAt), frame.sliced(unitAt), true, Integrity::Stream);
    verdict.frameLength = frame.size();
    return verdict;
}

qsizetype announcedRtuLength(QByteArrayView received)
{
    if (received.size() < 2)
        return 0;
    const quint8 function = at(received, 1);
    if (function & kExceptionFlag)
        return kExceptionLength;
    switch (function) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case kAddressReadFunction:
        return received.size() > 2 ? kReadOverhead + at(received, 2) : 0;
    case 0x05:
    case 0x06:
    case 0x0F:
    case 0x10:
        return kEchoLength;
    default:
        return 0;
    }
}

QByteArrayView unitAndPdu(const Exchange &exchange)
{
    const QByteArrayView reply(exchange.reply);
    const qsizetype length = exchange.frameLength > 0 ? std::min(exchange.frameLength, reply.size()) : reply.size();
    if (exchange.framing == Framing::Mbap)
        return length >= kMbapHeaderLength ? reply.first(length).sliced(kMbapHeaderLength - 1) : QByteArrayView();
    return length >= kShortestFrame ? reply.first(length - kCrcLength) : QByteArrayView();
}

void decodeReply(Exchange &exchange)
{
    const QByteArrayView frame = unitAndPdu(exchange);
    exchange.registers.clear();
    if (frame.size() < 2)
        return;
    exchange.unit = at(frame, 0);
    const quint8 function = at(frame, 1);
    if (exchange.kind == RequestKind::Upload) {
        exchange.function = function;
        exchange.startRegister = 0;
    }
    switch (function) {
    case 0x03:
    case 0x04: {
        const qsizetype count = std::min<qsizetype>(at(frame, 2), frame.size() - 3) / 2;
        for (qsizetype i = 0; i < count; ++i)
            exchange.registers.push_back(wordAt(frame, 3 + 2 * i));
        break;
    }
    case 0x06:
        exchange.registers.push_back(wordAt(frame, 4));
        break;
    case kAddressReadFunction:
        // One byte, or a register high byte first.
        if (at(frame, 2) >= 2 && frame.size() > 4)
            exchange.registers.push_back(wordAt(frame, 3));
        else if (frame.size() > 3)
            exchange.registers.push_back(at(frame, 3));
        break;
    default:
        break;
    }
}

std::optional<quint16> registerOf(const Exchange &exchange, quint16 reg)
{
    if (exchange.outcome != Outcome::Answered || reg < exchange.startRegister)
        return std::nullopt;
    const qsizetype index = reg - exchange.startRegister;
    if (index >= exchange.registers.size())
        return std::nullopt;
    return exchange.registers[index];
}

bool looksEchoed(RequestKind kind, QByteArrayView request, QByteArrayView received)
{
    const bool read = kind == RequestKind::Measurement || kind == RequestKind::ParameterRead
        || kind == RequestKind::AddressRead;
    if (!read || request.isEmpty() || received.size() <= request.size() || !received.startsWith(request))
        return false;
    return judgeReply(kind, request, received.sliced(request.size()), true).outcome == Outcome::Answered;
}

} // namespace lux
