#include "ctloutput.h"

#include <QJsonObject>

#include <QJsonDocument>

#include <QJsonArray>

#include <QCoreApplication>

#include "link/hextext.h"
#include "link/replies.h"
#include "records/reading.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace lux::ctl {
namespace {

// A value the window showed, as a JSON number: the C-locale decimal text itself, so "60.00"
// stays 60.00 and nothing is rounded on the way; another spelling of a finite number ("+5",
// ".5", "007") as the number; anything else (empty, "nan", "inf") none.
std::optional<QString> jsonNumber(const QString &text)
{
    static const QRegularExpression grammar(QStringLiteral("^-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?$"));
    const QString number = text.trimmed();
    if (grammar.match(number).hasMatch())
        return number;
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return QString::number(value, 'g', 17);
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

QString &JsonWriter::field(QLatin1String key)
{
    if (!m_fields.isEmpty())
        m_fields += QLatin1Char(',');
    m_fields += jsonString(QString(key)) + QLatin1Char(':');
    return m_fields;
}

JsonWriter &JsonWriter::string(QLatin1String key, const QString &text)
{
    field(key) += jsonString(text);
    return *this;
}

JsonWriter &JsonWriter::integer(QLatin1String key, qint64 value)
{
    field(key) += QString::number(value);
    return *this;
}

JsonWriter &JsonWriter::boolean(QLatin1String key, bool value)
{
    field(key) += value ? QLatin1String("true") : QLatin1String("false");
    return *this;
}

JsonWriter &JsonWriter::number(QLatin1String key, const QString &decimal)
{
    if (const auto number = jsonNumber(decimal))
        field(key) += *number;
    return *this;
}

JsonWriter &JsonWriter::strings(QLatin1String key, const QStringList &texts)
{
    QString &out = field(key) += QLatin1Char('[');
    for (qsizetype i = 0; i < texts.size(); ++i)
        out += (i > 0 ? QStringLiteral(",") : QString()) + jsonString(texts[i]);
    out += QLatin1Char(']');
    return *this;
}

QByteArray JsonWriter::object() const
{
    return (QLatin1Char('{') + m_fields + QLatin1Char('}')).toUtf8();
}

QByteArray JsonWriter::line() const
{
    return object() + '\n';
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

// The reading's fields in register order.
constexpr std::array<const char *, 3> kReadingNames{ "lux", "temperature", "humidity" };

bool carriesReadings(RequestKind kind)
{
    return kind == RequestKind::Measurement || kind == RequestKind::Upload;
}

} // namespace

QByteArray scanJson(const QString &port, const QString &device, int rate, int address, const std::array<QString, 3> *reading)
{
    JsonWriter json;
    json.string(QLatin1String("port"), port).string(QLatin1String("device"), device).integer(QLatin1String("rate"), rate)
        .integer(QLatin1String("address"), address);
    for (std::size_t i = 0; reading && i < reading->size(); ++i)
        json.number(QLatin1String(kReadingNames[i]), (*reading)[i]);
    return json.line();
}

QByteArray commissionNoticeJson(const QString &event, int address, int waitedSeconds)
{
    JsonWriter json;
    json.string(QLatin1String("event"), event).integer(QLatin1String("address"), address);
    if (waitedSeconds > 0)
        json.integer(QLatin1String("waited"), waitedSeconds);
    return json.line();
}

QByteArray commissionedJson(const CommissionedSensor &sensor)
{
    JsonWriter json;
    json.string(QLatin1String("event"), sensor.failure.isEmpty() ? QLatin1String("commissioned") : QLatin1String("failed"))
        .integer(QLatin1String("old"), sensor.oldAddress)
        .integer(QLatin1String("address"), sensor.newAddress)
        .boolean(QLatin1String("verified"), sensor.verified);
    if (!sensor.reading[0].isEmpty()) {
        for (std::size_t i = 0; i < sensor.reading.size(); ++i)
            json.number(QLatin1String(kReadingNames[i]), sensor.reading[i]);
    }
    for (int row = 0; row < kParameterCount; ++row) {
        if (const auto &word = sensor.after.words[std::size_t(row)])
            json.number(QLatin1String(kParameterKeys[std::size_t(row)]), parameterText(row, *word));
    }
    if (!sensor.failure.isEmpty())
        json.string(QLatin1String("failure"), sensor.failure);
    return json.line();
}

QByteArray busCheckJson(int station, const QString &state, const QStringList &differing)
{
    JsonWriter json;
    json.integer(QLatin1String("station"), station).string(QLatin1String("state"), state);
    if (!differing.isEmpty())
        json.strings(QLatin1String("differs"), differing);
    return json.line();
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
    JsonWriter json;
    const QDateTime at = exchange.endedAt.isValid() ? exchange.endedAt : exchange.sentAt;
    json.string(QLatin1String("time"), isoLocalTime(at));
    json.integer(QLatin1String("station"), exchange.station);
    json.string(QLatin1String("outcome"), outcomeWord(exchange.outcome));
    if (exchange.outcome == Outcome::Refused)
        json.integer(QLatin1String("exception"), exchange.exceptionCode);
    if (exchange.responseMs >= 0)
        json.integer(QLatin1String("ms"), exchange.responseMs);
    if (exchange.outcome == Outcome::Answered) {
        if (carriesReadings(exchange.kind)) {
            const std::array<QString, 3> values = readingOf(exchange)->values;
            for (std::size_t i = 0; i < values.size(); ++i)
                json.number(QLatin1String(kReadingNames[i]), values[i]);
        }
        if (decoded.parameterRow >= 0) {
            json.string(QLatin1String("param"), parameterName(decoded.parameterRow));
            json.number(QLatin1String("value"), decoded.value);
        }
        if (decoded.address)
            json.integer(QLatin1String("address"), *decoded.address);
    }
    if (!exchange.request.isEmpty())
        json.string(QLatin1String("request"), hex(exchange.request));
    json.string(QLatin1String("reply"), hex(exchange.reply));
    if (exchange.dropped > 0)
        json.integer(QLatin1String("dropped"), exchange.dropped); // bytes past the largest frame
    return json.line();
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
