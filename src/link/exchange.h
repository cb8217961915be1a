#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <array>

namespace lux {

// What a request asks for; the kind fixes the length and shape of a complete answer.
enum class RequestKind : quint8 {
    Measurement,    // the query of the Modbus fields; its function code fixes the answer's shape
    ParameterRead,  // read one parameter register: 7 bytes back (for function 3 or 4)
    ParameterWrite, // write one parameter register: the 8-byte echo back
    AddressChange,  // write the bus address: the 8-byte echo back
    AddressRead,    // function 25 hex at FA: byte count n >= 1, 5 + n bytes back
    Upload,         // a frame the sensor pushes by itself in active-upload mode: 11 bytes, no request
    Unsolicited,    // bytes that arrived while nothing was awaited
};

// How frames go on the line: RTU (address, PDU, CRC) on a serial line or a transparent serial
// server; Modbus TCP (MBAP header, PDU) to a gateway.
enum class Framing : quint8 { Rtu, Mbap };

// How an exchange ended. Open while it has not.
enum class Outcome : quint8 {
    Open,
    Answered,   // a complete reply of the expected shape with a correct CRC
    Refused,    // a Modbus exception frame: function | 0x80, exception code, correct CRC
    Garbled,    // bytes that do not make a valid frame, or a frame with a wrong CRC
    Mismatched, // a valid frame that does not answer the request
    Unanswered, // nothing within the response timeout
    Broadcast,  // sent to station 0: every device applies it and none answers
    Disconnected, // the port was closed, or went away before the answer came
    Unsolicited,// bytes nobody asked for; not an exchange's end, kept for the record
};

struct Verdict
{
    Outcome outcome = Outcome::Open;
    quint8 exceptionCode = 0; // for Refused
    qsizetype frameLength = 0; // bytes of the received data that make the judged frame

    friend bool operator==(const Verdict &, const Verdict &) = default;
};

// Bytes of a complete answer, from the request's function code: 1 and 2, 5 + ceil(N / 8); 3 and 4,
// 5 + 2N; 5, 6, 15 and 16, 8; the address read 5 + its byte count, once `received` holds it. An
// upload frame is 11. 0 where the length cannot be known (yet): such a reply is judged at the
// silence.
qsizetype expectedReplyLength(RequestKind kind, QByteArrayView request, QByteArrayView received = {});

// Judges everything received since the request went out. `silent` says no further byte belongs to
// this exchange (the line fell silent, the timeout ran out, or a new request supersedes it); until
// then an incomplete or not yet decidable reply stays Open, so a reply that trickles in is judged
// once whole, never on a prefix.
Verdict judgeReply(RequestKind kind, QByteArrayView request, QByteArrayView received, bool silent);

// The published account of one exchange, from the request written to its outcome. Plain data:
// whoever keeps or shows it needs no window.
// The largest frame a framing allows: an RTU frame of 256 bytes, an MBAP frame of 260 (its
// 7-byte header and a 253-byte PDU). Nothing longer is kept as one frame.
inline constexpr qsizetype kMaxRtuFrame = 256;
inline constexpr qsizetype kMaxMbapFrame = 260;

struct Exchange
{
    quint64 id = 0;         // the master's number for the request; 0 for uploads and stray bytes
    RequestKind kind = RequestKind::Unsolicited;
    Framing framing = Framing::Rtu; // of request and reply as they went on the line
    quint8 station = 0;     // the request's address byte; an upload frame's own
    QByteArray request;     // empty for uploads and unsolicited bytes
    QByteArray reply;       // every byte received for it (after the echo), at most the largest frame
    qint64 dropped = 0;     // bytes received past that largest frame: counted, not kept
    QByteArray echo;        // the request's own bytes an echoing adapter gave back first
    QDateTime sentAt;       // in UTC (no zone look-up per exchange); invalid where nothing was sent
    QDateTime endedAt;      // in UTC; invalid while Open
    qint64 responseMs = -1; // from the write to the end; -1 where nothing was sent
    Outcome outcome = Outcome::Open;
    quint8 exceptionCode = 0;
    // The readings of an answered measurement or upload as the value boxes show them ("500",
    // "23.45", "-5.36"), by box; null for a box the answer does not reach.
    std::array<QString, 4> values;
};

// The reply as an RTU frame, whatever its framing on the line, for decoders that read by RTU byte
// positions; a Modbus TCP reply that is no whole frame gives its bytes as they are.
QByteArray rtuReply(const Exchange &exchange);
// The request as an RTU frame (CRC included), likewise.
QByteArray rtuRequest(const Exchange &exchange);

// What an adapter that echoes its own transmission does to a read: the received bytes begin with
// the request itself, and what follows is a whole valid answer to it. (A write's echo is its
// answer, so only reads can tell.)
bool looksEchoed(RequestKind kind, QByteArrayView request, QByteArrayView received);

} // namespace lux
Q_DECLARE_METATYPE(lux::Exchange)
