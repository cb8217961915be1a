#include "ctloutput.h"

#include <QJsonObject>

#include <QJsonDocument>

#include <QJsonArray>

#include <QCoreApplication>

#include "link/hextext.h"
#include "records/reading.h"

#include <QLocale>

namespace lux::ctl {
namespace {

// A value the window showed, as a JSON number: the C-locale decimal text itself, so "60.00"
// stays 60.00 and nothing is rounded on the way.
std::optional<QString> jsonNumber(const QString &text)
{
    bool ok = false;
    QLocale::c().toDouble(text, &ok);
    if (!ok || text.isEmpty())
        return std::nullopt;
    QString number = text.trimmed();
    // JSON has no leading "+", no bare "." and no leading zeros before digits.
    if (number.startsWith(QLatin1Char('+')) || number.startsWith(QLatin1Char('.')) || number.endsWith(QLatin1Char('.')))
        return QString::number(QLocale::c().toDouble(text), 'g', 17);
    return number;
}

} // namespace

QString jsonString(QStringView text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            quoted += QLatin1String("\\\"");
            break;
        case '\\':
            quoted += QLatin1String("\\\\");
            break;
        default:
            if (c.unicode() < 0x20)
                quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                quoted += c;
        }
    }
    return quoted + QLatin1Char('"');
}

namespace {

// The window's trace without its spacing at either end: "01 03 00 00 00 03 05 CB".
QString hex(const QByteArray &bytes)
{
    return requestTrace(bytes).trimmed();
}

QString parameterName(int row)
{
    return QLatin1String(kParameterNames.at(std::size_t(row)));
}

bool carriesReadings(RequestKind kind)
{
    return kind == RequestKind::Measurement || kind == RequestKind::Upload;
}

} // namespace

QByteArray scanJson(const QString &port, const QString &device, int rate, int address, const std::array<QString, 3> *reading)
{
    QString line = QStringLiteral("{\"port\":%1,\"device\":%2,\"rate\":%3,\"address\":%4")
                       .arg(jsonString(port), jsonString(device))
                       .arg(rate)
                       .arg(address);
    static constexpr const char *names[] = { "lux", "temperature", "humidity" };
    for (std::size_t i = 0; reading && i < reading->size(); ++i) {
        if (const auto number = jsonNumber((*reading)[i]))
            line += QStringLiteral(",\"%1\":%2").arg(QLatin1String(names[i]), *number);
    }
    return (line + QStringLiteral("}\n")).toUtf8();
}

namespace {

// The same as an entity id's object part: lower case letters, digits and "_".
QString slug(const QString &text)
{
    QString out = text.toLower();
    for (QChar &c : out) {
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            c = QLatin1Char('_');
    }
    return out;
}

} // namespace

QByteArray haDiscoveryConfig(const QString &prefix, int station, const char *key, const char *name,
                             const char *deviceClass, const char *unit, std::optional<int> expireAfter)
{
    const QString node = QStringLiteral("%1_%2").arg(QString(prefix).replace(QLatin1Char('/'), QLatin1Char('_'))).arg(station);
    const QString id = node + QLatin1Char('_') + QLatin1String(key);
    const QString stationTopic = QStringLiteral("%1/%2").arg(prefix).arg(station);
    QJsonObject config{
        { QStringLiteral("name"), QLatin1String(name) },
        { QStringLiteral("unique_id"), id },
        { QStringLiteral("default_entity_id"), QStringLiteral("sensor.") + slug(id) },
        { QStringLiteral("state_topic"), stationTopic + QStringLiteral("/state") },
        { QStringLiteral("value_template"), QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(key)) },
        { QStringLiteral("device_class"), QLatin1String(deviceClass) },
        { QStringLiteral("unit_of_measurement"), QString::fromUtf8(unit) },
        { QStringLiteral("state_class"), QStringLiteral("measurement") },
        // Available only while the publisher is up and the station answers.
        { QStringLiteral("availability"),
          QJsonArray{ QJsonObject{ { QStringLiteral("topic"), prefix + QStringLiteral("/status") } },
                      QJsonObject{ { QStringLiteral("topic"), stationTopic + QStringLiteral("/availability") } } } },
        { QStringLiteral("availability_mode"), QStringLiteral("all") },
        { QStringLiteral("device"),
          QJsonObject{ { QStringLiteral("identifiers"), QJsonArray{ node } },
                       { QStringLiteral("name"), QStringLiteral("Light sensor %1").arg(station) },
                       { QStringLiteral("model"), QStringLiteral("Modbus RTU illuminance sensor") },
                       { QStringLiteral("manufacturer"), QStringLiteral("luxtool") },
                       { QStringLiteral("sw_version"), QCoreApplication::applicationVersion() } } },
    };
    if (expireAfter)
        config.insert(QStringLiteral("expire_after"), *expireAfter);
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

int exitStatusOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Answered:
    case Outcome::Broadcast:
    case Outcome::Open:
    case Outcome::Unsolicited:
        return 0;
    case Outcome::Disconnected:
        return 1;
    case Outcome::Unanswered:
        return 2;
    case Outcome::Refused:
        return 3;
    case Outcome::Garbled:
    case Outcome::Mismatched:
        return 4;
    }
    return 1;
}

int worseStatus(int a, int b)
{
    const auto rank = [](int status) {
        switch (status) {
        case 0:
            return 0;
        case 3:
            return 1;
        case 4:
            return 2;
        case 2:
            return 3;
        default:
            return 4;
        }
    };
    return rank(b) > rank(a) ? b : a;
}

QByteArray jsonLine(const Exchange &exchange, const Decoded &decoded)
{
    QStringList fields;
    const QDateTime at = exchange.endedAt.isValid() ? exchange.endedAt : exchange.sentAt;
    fields << QStringLiteral("\"time\":") + jsonString(isoLocalTime(at));
    fields << QStringLiteral("\"station\":%1").arg(exchange.station);
    fields << QStringLiteral("\"outcome\":") + jsonString(outcomeWord(exchange.outcome));
    if (exchange.outcome == Outcome::Refused)
        fields << QStringLiteral("\"exception\":%1").arg(exchange.exceptionCode);
    if (exchange.responseMs >= 0)
        fields << QStringLiteral("\"ms\":%1").arg(exchange.responseMs);
    if (exchange.outcome == Outcome::Answered) {
        if (carriesReadings(exchange.kind)) {
            static constexpr const char *names[] = { "lux", "temperature", "humidity" };
            const std::array<QString, 3> values = readingOf(exchange)->values;
            for (std::size_t i = 0; i < 3; ++i) {
                if (const auto number = jsonNumber(values[i]))
                    fields << QStringLiteral("\"%1\":%2").arg(QLatin1String(names[i]), *number);
            }
        }
        if (decoded.parameterRow >= 0) {
            fields << QStringLiteral("\"param\":") + jsonString(parameterName(decoded.parameterRow));
            if (const auto number = jsonNumber(decoded.value))
                fields << QStringLiteral("\"value\":") + *number;
        }
        if (decoded.address)
            fields << QStringLiteral("\"address\":%1").arg(*decoded.address);
    }
    if (!exchange.request.isEmpty())
        fields << QStringLiteral("\"request\":") + jsonString(hex(exchange.request));
    fields << QStringLiteral("\"reply\":") + jsonString(hex(exchange.reply));
    if (exchange.dropped > 0)
        fields << QStringLiteral("\"dropped\":%1").arg(exchange.dropped); // bytes past the largest frame
    return (QLatin1Char('{') + fields.join(QLatin1Char(',')) + QStringLiteral("}\n")).toUtf8();
}

QString humanLine(const Exchange &exchange, const Decoded &decoded, bool withStation)
{
    QString line;
    if (withStation)
        line += QStringLiteral("station %1  ").arg(exchange.station);
    if (exchange.outcome == Outcome::Answered) {
        if (carriesReadings(exchange.kind)) {
            static constexpr const char *units[] = { " lx", " \u00B0C", " %RH" };
            const std::array<QString, 3> values = readingOf(exchange)->values;
            for (std::size_t i = 0; i < 3; ++i) {
                if (!values[i].isEmpty())
                    line += values[i] + QString::fromUtf8(units[i]) + QStringLiteral("  ");
            }
        }
        if (decoded.parameterRow >= 0)
            line += parameterName(decoded.parameterRow) + QLatin1Char(' ') + decoded.value + QStringLiteral("  ");
        if (decoded.address)
            line += QStringLiteral("address %1  ").arg(*decoded.address);
    }
    line += outcomeWord(exchange.outcome);
    if (exchange.outcome == Outcome::Refused)
        line += QStringLiteral(" (exception %1)").arg(formatHex(exchange.exceptionCode));
    if (exchange.responseMs >= 0)
        line += QStringLiteral(" %1 ms").arg(exchange.responseMs);
    return line;
}

} // namespace lux::ctl
