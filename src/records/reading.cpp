#include "reading.h"

#include "link/replies.h"

std::optional<Reading> readingOf(const lux::Exchange &exchange)
{
    if (exchange.kind != lux::RequestKind::Measurement && exchange.kind != lux::RequestKind::Upload)
        return std::nullopt;
    if (exchange.outcome == lux::Outcome::Open || exchange.outcome == lux::Outcome::Unsolicited)
        return std::nullopt;

    Reading reading;
    reading.at = exchange.endedAt.isValid() ? exchange.endedAt : exchange.sentAt;
    reading.station = exchange.station;
    reading.outcome = exchange.outcome;
    reading.exceptionCode = exchange.exceptionCode;
    // Lux, temperature and humidity are registers 0, 1 and 2, whatever the request began at;
    // a register the reply does not carry stays a gap.
    for (std::size_t i = 0; i < reading.values.size(); ++i) {
        if (const std::optional<quint16> value = lux::registerOf(exchange, quint16(i)))
            reading.values[i] = lux::measuredValue(int(i), *value).text;
    }
    return reading;
}

QString isoLocalTime(const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString outcomeWord(lux::Outcome outcome)
{
    switch (outcome) {
    case lux::Outcome::Open:
        return {};
    case lux::Outcome::Answered:
        return QStringLiteral("answered");
    case lux::Outcome::Refused:
        return QStringLiteral("refused");
    case lux::Outcome::Garbled:
        return QStringLiteral("garbled");
    case lux::Outcome::Mismatched:
        return QStringLiteral("mismatched");
    case lux::Outcome::Unanswered:
        return QStringLiteral("unanswered");
    case lux::Outcome::Broadcast:
        return QStringLiteral("broadcast");
    case lux::Outcome::Disconnected:
        return QStringLiteral("disconnected");
    case lux::Outcome::Unsolicited:
        return QStringLiteral("unsolicited");
    }
    return {};
}
