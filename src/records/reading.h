#pragma once

#include "link/exchange.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

// One measurement exchange as it is kept over time: a single query, a loop tick or an upload
// frame. Values are lux, temperature and humidity as texts ("500", "23.45"), from registers 0, 1
// and 2 of an answered exchange; an empty one is a gap.
struct Reading
{
    QDateTime at;
    quint8 station = 0;
    lux::Outcome outcome = lux::Outcome::Open;
    quint8 exceptionCode = 0;
    std::array<QString, 3> values;
};

// The reading an ended exchange makes, if it is a measurement exchange; nothing for parameter
// and address operations, unsolicited bytes and exchanges still open.
std::optional<Reading> readingOf(const lux::Exchange &exchange);

// ISO 8601 in local time with milliseconds and the UTC offset, "2024-03-05T14:07:09.042+08:00",
// so rows stay unambiguous across a daylight-saving change or a file sent abroad.
QString isoLocalTime(const QDateTime &at);

// Stable English words for files that scripts and spreadsheets read: "answered", "refused",
// "garbled", "mismatched", "unanswered", "unsolicited"; empty while open.
QString outcomeWord(lux::Outcome outcome);
