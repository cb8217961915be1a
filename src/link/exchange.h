#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <QList>

#include <optional>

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

// Judges one whole Modbus TCP frame (header included) against the MBAP request it answers, by
// its unit id and PDU: the TCP stream vouches for the bytes, so there is no CRC to check. A
// protocol other than 0 or a byte count that disagrees with the header is garbled.
Verdict judgeMbapReply(RequestKind kind, QByteArrayView request, QByteArrayView frame);

// Bytes of the RTU frame that begins `received`, as its function code and byte count announce
// (exception 5; functions 1 to 4 and 25 hex 5 + count; 5, 6, 15, 16: 8); 0 while unknown.
qsizetype announcedRtuLength(QByteArrayView received);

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
    qsizetype frameLength = 0; // bytes of `reply` that make the judged frame
    // What the link layer read from the request and the judged reply, once: the request's
    // function and first register (an upload's own function, register 0), the answering unit,
    // and the raw registers of a register read (3, 4), of a register write's echo (6: the value)
    // or of the address read (the address).
    quint8 function = 0;
    quint16 startRegister = 0;
    quint8 unit = 0;
    QList<quint16> registers;
    // Ended unanswered although frames came: the station of the last one from another station or
    // for another function, set aside; -1 where none came.
    int strayStation = -1;
};

// The judged reply's unit id and PDU (no MBAP header, no CRC), for decoders by byte position.
QByteArrayView unitAndPdu(const Exchange &exchange);
// Fills unit and registers from the judged reply; the master does this once per answer.
void decodeReply(Exchange &exchange);
// Register `reg` as the answer carries it; nothing unless answered and covered by the reply.
std::optional<quint16> registerOf(const Exchange &exchange, quint16 reg);

// What an adapter that echoes its own transmission does to a read: the received bytes begin with
// the request itself, and what follows is a whole valid answer to it. (A write's echo is its
// answer, so only reads can tell.)
bool looksEchoed(RequestKind kind, QByteArrayView request, QByteArrayView received);

} // namespace lux
Q_DECLARE_METATYPE(lux::Exchange)
