#include "reading.h"

#include <QLocale>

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
    if (exchange.outcome == lux::Outcome::Answered) {
        // The boxes hold what the decoder wrote, always plain C-locale numbers; anything else
        // (a box the reply did not reach) stays a gap rather than text in a number column.
        const QLocale c = QLocale::c();
        for (std::size_t i = 0; i < reading.values.size(); ++i) {
            bool number = false;
            c.toDouble(exchange.values[i], &number);
            if (number)
                reading.values[i] = exchange.values[i];
        }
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
