#pragma once
// What the CSV recorder's tests share: the header, an exchange as the window publishes it, a
// file's bytes.
#include "link/replies.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

using lux::Outcome;
using lux::RequestKind;

namespace csvfixture {

inline const QByteArray kHeader = "time,station,lux,temperature,humidity,outcome\r\n";

// POSIX zone rules, which need no time-zone database on the machine: China's UTC+8.
inline const QByteArray kZone = "CST-8";

// 2024-03-05 06:07:09.042 UTC, 14:07:09.042 in China.
inline constexpr qint64 kAt = 1709618829042;

// An exchange as the window publishes it, its boxes filled by the decoder from `reply` when
// the reply was answered (the start register 0 puts the first register into the lux box).
inline lux::Exchange measurement(RequestKind kind, Outcome outcome, quint8 station, const QByteArray &reply,
                          qint64 atMs = kAt)
{
    lux::Exchange exchange;
    exchange.kind = kind;
    exchange.station = station;
    exchange.reply = reply;
    exchange.endedAt = QDateTime::fromMSecsSinceEpoch(atMs);
    exchange.outcome = outcome;
    if (kind == RequestKind::Measurement) {
        exchange.request = QByteArray::fromHex("01030000000305CB");
        exchange.sentAt = exchange.endedAt.addMSecs(-30);
        exchange.responseMs = 30;
    }
    // The window decodes only answered replies; whatever it shows otherwise is stale and
    // must not reach the file.
    exchange.function = quint8(reply.size() > 1 ? reply[1] : 0);
    exchange.frameLength = reply.size();
    lux::decodeReply(exchange);
    return exchange;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace csvfixture

using namespace csvfixture;
