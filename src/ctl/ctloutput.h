#pragma once

#include "link/commissionedsensor.h"
#include "link/exchange.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

// The one way luxctl writes a JSON object: its fields in the order added, every key and string
// through jsonString, a decimal kept as the window wrote it ("1.0000").
class JsonWriter
{
public:
    JsonWriter &string(QLatin1String key, const QString &text);
    JsonWriter &integer(QLatin1String key, qint64 value);
    JsonWriter &boolean(QLatin1String key, bool value);
    // Left out when the text is not a number.
    JsonWriter &number(QLatin1String key, const QString &decimal);
    JsonWriter &strings(QLatin1String key, const QStringList &texts);
    // The object alone, as an MQTT payload carries it.
    QByteArray object() const;
    // The object ended by a line feed, as luxctl prints it.
    QByteArray line() const;

private:
    QString &field(QLatin1String key);
    QString m_fields;
};
// A sensor the scan found, as one JSON line: port, device, rate, address, and its reading.
QByteArray scanJson(const QString &port, const QString &device, int rate, int address,
                    const std::array<QString, 3> *reading);
// commission --json: a notice while waiting for the next sensor ("waiting", "found", ...).
QByteArray commissionNoticeJson(const QString &event, int address, int waitedSeconds);
// commission --json: one sensor done, its reading and parameters read back, and why it failed.
QByteArray commissionedJson(const CommissionedSensor &sensor);
// bus --check --json: one station's state ("same", "differs", "silent") and the keys that differ.
QByteArray busCheckJson(int station, const QString &state, const QStringList &differing);
// Home Assistant's MQTT discovery config of one of a station's sensors, under the topic prefix.
QByteArray haDiscoveryConfig(const QString &prefix, int station, const char *key, const char *name,
                             const char *deviceClass, const char *unit, std::optional<int> expireAfter = std::nullopt);

} // namespace lux::ctl
