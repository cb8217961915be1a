#pragma once

#include "link/exchange.h"

#include <QByteArray>

#include <optional>

// One frame of the traffic log: written (the request) or received (what came back for it, also
// nothing at all when nothing came), with what the exchange made of it.
struct TrafficFrame
{
    qint64 atMs = 0;
    QByteArray bytes;
    qint64 dropped = 0; // bytes past the largest frame, counted but not kept
    qint32 responseMs = -1;
    lux::RequestKind kind = lux::RequestKind::Unsolicited;
    lux::Outcome outcome = lux::Outcome::Open;
    quint8 exceptionCode = 0;
    bool received = false;
    bool echo = false; // the request's own bytes, given back by an echoing adapter
};

// The request an exchange wrote; nothing when it wrote none (an upload, stray bytes).
std::optional<TrafficFrame> sentFrame(const lux::Exchange &exchange);
// The request's echo an echoing adapter gave back before the reply; nothing where there was none.
std::optional<TrafficFrame> echoFrame(const lux::Exchange &exchange);
// What came back for an ended exchange; nothing while it is open.
std::optional<TrafficFrame> receivedFrame(const lux::Exchange &exchange);

// The frame's bytes in hex, and how many more there were past the largest frame:
// "01 03 … FF … 1234 more bytes".
QString trafficBytesText(const TrafficFrame &frame);

// The traffic log as CSV (UTF-8, RFC 4180): the header line, and one line per frame with its
// ISO 8601 time and English words: time,direction,bytes,request,outcome,response_ms.
QByteArray trafficCsvHeader();
QByteArray trafficCsvRow(const TrafficFrame &frame);
