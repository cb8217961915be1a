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
    Measurement,    // read N registers from the start register: 2N + 5 bytes back
    ParameterRead,  // read one parameter register: 7 bytes back
    ParameterWrite, // write one parameter register: the 8-byte echo back
    AddressChange,  // write the bus address: the 8-byte echo back
    AddressRead,    // function 25 hex at FA: 6 bytes back, the address in byte 3
    Upload,         // a frame the sensor pushes by itself in active-upload mode: 11 bytes, no request
    Unsolicited,    // bytes that arrived while nothing was awaited
};

// How an exchange ended. Open while it has not.
enum class Outcome : quint8 {
    Open,
    Answered,   // a complete reply of the expected shape with a correct CRC
    Refused,    // a Modbus exception frame: function | 0x80, exception code, correct CRC
    Garbled,    // bytes that do not make a valid frame, or a frame with a wrong CRC
    Mismatched, // a valid frame that does not answer the request
    Unanswered, // nothing within the response timeout, or superseded before anything came
    Unsolicited,// bytes nobody asked for; not an exchange's end, kept for the record
};

struct Verdict
{
    Outcome outcome = Outcome::Open;
    quint8 exceptionCode = 0; // for Refused
    qsizetype frameLength = 0; // bytes of the received data that make the judged frame

    friend bool operator==(const Verdict &, const Verdict &) = default;
};

// Bytes of a complete answer: measurement 2N + 5, parameter read 7, the two writes 8 (the echo),
// address read 6, an upload frame 11. 0 for unsolicited bytes.
qsizetype expectedReplyLength(RequestKind kind, QByteArrayView request);

// Judges everything received since the request went out. `silent` says no further byte belongs to
// this exchange (the line fell silent, the timeout ran out, or a new request supersedes it); until
// then an incomplete or not yet decidable reply stays Open, so a reply that trickles in is judged
// once whole, never on a prefix.
Verdict judgeReply(RequestKind kind, QByteArrayView request, QByteArrayView received, bool silent);

// The published account of one exchange, from the request written to its outcome. Plain data:
// whoever keeps or shows it needs no window.
struct Exchange
{
    RequestKind kind = RequestKind::Unsolicited;
    quint8 station = 0;     // the request's address byte; an upload frame's own
    QByteArray request;     // empty for uploads and unsolicited bytes
    QByteArray reply;       // every byte received for it
    QDateTime sentAt;       // in UTC (no zone look-up per exchange); invalid where nothing was sent
    QDateTime endedAt;      // in UTC; invalid while Open
    qint64 responseMs = -1; // from the write to the end; -1 where nothing was sent
    Outcome outcome = Outcome::Open;
    quint8 exceptionCode = 0;
    // What the answer put into the value boxes, as shown there ("500", "23.45", "-5.36"); null
    // for a box it did not write. Measurements and uploads only.
    std::array<QString, 4> values;
};

} // namespace lux
Q_DECLARE_METATYPE(lux::Exchange)
