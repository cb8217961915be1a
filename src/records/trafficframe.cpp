/*
 * Cuts an exchange into the frames a traffic log shows and writes such frames as CSV. sentFrame()
 * serves the start of an exchange, echoFrame() and receivedFrame() its end; each gives nothing
 * when the exchange has no such frame, so callers add just what they get. The cells of a row must
 * keep the order of the header's.
 */
#include "trafficframe.h"

#include "csv.h"
#include "exchangetext.h"
#include "link/hextext.h"
#include "reading.h"

#include <algorithm>
#include <limits>

std::optional<TrafficFrame> sentFrame(const lux::Exchange &exchange)
{
    if (exchange.request.isEmpty())
        return std::nullopt;
    TrafficFrame frame;
    frame.atMs = exchange.sentAt.isValid() ? exchange.sentAt.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    frame.bytes = exchange.request;
    frame.kind = exchange.kind;
    return frame;
}

std::optional<TrafficFrame> echoFrame(const lux::Exchange &exchange)
{
    // Known only at the end but timed as the request was: with a valid sentAt, the echo carries
    // the request's time though it is added later.
    if (exchange.outcome == lux::Outcome::Open || exchange.echo.isEmpty())
        return std::nullopt;
    TrafficFrame frame;
    frame.atMs = exchange.sentAt.isValid() ? exchange.sentAt.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    frame.bytes = exchange.echo;
    frame.kind = exchange.kind;
    frame.received = true;
    frame.echo = true;
    return frame;
}

std::optional<TrafficFrame> receivedFrame(const lux::Exchange &exchange)
{
    if (exchange.outcome == lux::Outcome::Open)
        return std::nullopt;
    TrafficFrame frame;
    frame.atMs = exchange.endedAt.isValid() ? exchange.endedAt.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    // A copy of its own: the reply's buffer may have been reserved far larger than the frame.
    frame.bytes = QByteArray(exchange.reply.constData(), exchange.reply.size());
    frame.dropped = exchange.dropped;
    // Narrowed to 32 bits: -5 becomes -1, which stands for no time, and a value past the maximum
    // stays at the maximum instead of wrapping.
    frame.responseMs = qint32(std::clamp<qint64>(exchange.responseMs, -1, std::numeric_limits<qint32>::max()));
    frame.kind = exchange.kind;
    frame.outcome = exchange.outcome;
    frame.exceptionCode = exchange.exceptionCode;
    frame.received = true;
    return frame;
}

QString trafficBytesText(const TrafficFrame &frame)
{
    QString text = lux::requestTrace(frame.bytes).trimmed();
    if (frame.dropped > 0)
        text += QStringLiteral(" \u2026 %1 more bytes").arg(frame.dropped);
    return text;
}

QByteArray trafficCsvHeader()
{
    return csvRecord({ QStringLiteral("time"), QStringLiteral("direction"), QStringLiteral("bytes"),
                       QStringLiteral("request"), QStringLiteral("outcome"), QStringLiteral("response_ms") });
}

QByteArray trafficCsvRow(const TrafficFrame &frame)
{
    // Outcome and response time belong to the reply, so sent and echo rows leave both cells empty.
    // A response of 0 ms is written as "0", one of -1 as an empty cell.
    return csvRecord({
        isoLocalTime(QDateTime::fromMSecsSinceEpoch(frame.atMs)),
        frame.echo ? QStringLiteral("echo") : frame.received ? QStringLiteral("received") : QStringLiteral("sent"),
        trafficBytesText(frame),
        requestKindWord(frame.kind),
        frame.received && !frame.echo ? outcomeWord(frame.outcome) : QString(),
        frame.received && !frame.echo && frame.responseMs >= 0 ? QString::number(frame.responseMs) : QString(),
    });
}
