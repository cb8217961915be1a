#pragma once

#include "link/exchange.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace lux::ctl {

// The parameters by their rows in the window: 0A04 + row.
inline constexpr std::array<const char *, 4> kParameterNames{ "scale", "mode", "interval", "offset" };

// What an ended exchange carries beyond the master's account, decoded by what was asked.
struct Decoded
{
    int parameterRow = -1;        // a parameter read or write: its row, named by kParameterNames
    QString value;                // its value as the window shows it ("1.0000", "2")
    std::optional<int> address;   // an answered address read
};

// The program's exit status for one outcome: 0 answered or broadcast, 1 the port went away,
// 2 unanswered, 3 refused, 4 garbled or mismatched.
int exitStatusOf(Outcome outcome);
// Of two exit statuses, the one that says more is wrong: 1, then 2, 4, 3, 0.
int worseStatus(int a, int b);

// One JSON object on one line, ended by a line feed: time, station, outcome, exception (refused
// only), ms, the decoded values as numbers, request and reply as hex.
QByteArray jsonLine(const Exchange &exchange, const Decoded &decoded = {});
// One line for a person: "500 lx  23.45 °C  60.00 %RH  answered 4 ms"; with the station first
// where several are asked.
QString humanLine(const Exchange &exchange, const Decoded &decoded = {}, bool withStation = false);

// The one way luxctl writes a JSON string: quoted, with quote, backslash and control characters
// escaped (everything else, non-ASCII included, as UTF-8).
QString jsonString(QStringView text);
// A sensor the scan found, as one JSON line: port, device, rate, address, and its reading.
QByteArray scanJson(const QString &port, const QString &device, int rate, int address,
                    const std::array<QString, 3> *reading);
// Home Assistant's MQTT discovery config of one of a station's sensors, under the topic prefix.
QByteArray haDiscoveryConfig(const QString &prefix, int station, const char *key, const char *name,
                             const char *deviceClass, const char *unit, std::optional<int> expireAfter = std::nullopt);

} // namespace lux::ctl
