#include "exchange.h"

#include "crc16.h"

namespace lux {

namespace {

constexpr quint8 kExceptionFlag = 0x80;
constexpr qsizetype kExceptionLength = 5;
constexpr qsizetype kUploadLength = 11;
constexpr quint8 kUploadByteCount = 6;
constexpr quint8 kAddressReadFunction = 0x25;
constexpr quint8 kAddressReadByteCount = 1;

quint8 at(QByteArrayView bytes, qsizetype i)
{
    return i < bytes.size() ? quint8(bytes[i]) : 0;
}

// The device that answers the address read is the one whose address we do not know, so its
// station byte tells nothing; every other answer comes from the station asked.
bool fromStationAsked(RequestKind kind, QByteArrayView request, QByteArrayView frame)
{
    return kind == RequestKind::AddressRead || kind == RequestKind::Upload || at(frame, 0) == at(request, 0);
}

bool answers(RequestKind kind, QByteArrayView request, QByteArrayView frame)
{
    switch (kind) {
    case RequestKind::Measurement:
    case RequestKind::ParameterRead:
        return at(frame, 0) == at(request, 0) && at(frame, 1) == at(request, 1)
            && at(frame, 2) == quint8(2 * at(request, 5));
    case RequestKind::ParameterWrite:
    case RequestKind::AddressChange:
        return frame == request;
    case RequestKind::AddressRead:
        return at(frame, 1) == kAddressReadFunction && at(frame, 2) == kAddressReadByteCount;
    case RequestKind::Upload:
        return (at(frame, 1) == 0x03 || at(frame, 1) == 0x04) && at(frame, 2) == kUploadByteCount;
    case RequestKind::Unsolicited:
        break;
    }
    return false;
}

} // namespace

qsizetype expectedReplyLength(RequestKind kind, QByteArrayView request)
{
    switch (kind) {
    case RequestKind::Measurement:
        return 2 * qsizetype(at(request, 5)) + 5;
    case RequestKind::ParameterRead:
        return 7;
    case RequestKind::ParameterWrite:
    case RequestKind::AddressChange:
        return 8;
    case RequestKind::AddressRead:
        return 6;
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

    const qsizetype expected = expectedReplyLength(kind, request);
    if (received.size() >= expected && hasValidCrc(received.first(expected))) {
        const QByteArrayView frame = received.first(expected);
        return { answers(kind, request, frame) ? Outcome::Answered : Outcome::Mismatched, 0, expected };
    }
    if (!silent)
        return { Outcome::Open, 0, 0 };
    // The line fell silent on bytes that are not the answer: a whole frame of another shape, or
    // nothing that holds together.
    if (received.size() >= 4 && hasValidCrc(received))
        return { Outcome::Mismatched, 0, received.size() };
    return { Outcome::Garbled, 0, received.size() };
}

} // namespace lux
