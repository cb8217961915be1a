// What luxctl writes about an exchange (a JSON line, a line for a person), the exit status each
// outcome gives, and the broker addresses publish takes.
#include "ctl/ctloutput.h"
#include "ctl/mqttpublisher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using lux::Exchange;
using lux::Outcome;
using lux::RequestKind;
using lux::ctl::Decoded;

Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(Decoded)

class tst_CtlOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void exitStatus_data();
    void exitStatus();
    void worstOfSeveral();
    void brokerUrls_data();
    void brokerUrls();
    void numbers_data();
    void numbers();
    void eventLines_data();
    void eventLines();
    void jsonEscapes_data();
    void jsonEscapes();
};

namespace {

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

Exchange exchange(RequestKind kind, const char *request, const char *reply, Outcome outcome, qint64 ms)
{
    Exchange e;
    e.id = 1;
    e.kind = kind;
    e.request = bytes(request);
    e.reply = bytes(reply);
    e.station = e.request.isEmpty() ? quint8(e.reply.isEmpty() ? 0 : e.reply.at(0)) : quint8(e.request.at(0));
    e.endedAt = QDateTime(QDate(2026, 12, 15), QTime(8, 30, 1, 42), QTimeZone::utc());
    e.responseMs = ms;
    e.outcome = outcome;
    return e;
}

} // namespace

void tst_CtlOutput::initTestCase()
{
    // Times are written in local time with the offset; this test's local time is UTC.
    qputenv("TZ", "UTC");
    tzset();
}

void tst_CtlOutput::lines_data()
{
    QTest::addColumn<Exchange>("exchange");
    QTest::addColumn<Decoded>("decoded");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("human");

    Exchange answered = exchange(RequestKind::Measurement, "010300000003 05CB", "010306 01F4 0929 1770 4D31", Outcome::Answered, 4);
    answered.registers = { 500, 2345, 6000 };
    QTest::newRow("measurement answered") << answered << Decoded{}
        << QByteArray("{\"time\":\"2026-12-15T08:30:01.042+00:00\",\"station\":1,\"outcome\":\"answered\",\"ms\":4,"
                      "\"lux\":500,\"temperature\":23.45,\"humidity\":60,"
                      "\"request\":\"01 03 00 00 00 03 05 CB\",\"reply\":\"01 03 06 01 F4 09 29 17 70 4D 31\"}\n")
        << QString::fromUtf8("500 lx  23.45 \u00B0C  60 %RH  answered 4 ms");

    Exchange cold = answered;
    cold.registers = { 0, 65000, 10000 };
    QTest::newRow("negative temperature") << cold << Decoded{}
        << QByteArray("{\"time\":\"2026-12-15T08:30:01.042+00:00\",\"station\":1,\"outcome\":\"answered\",\"ms\":4,"
                      "\"lux\":0,\"temperature\":-5.36,\"humidity\":100,"
                      "\"request\":\"01 03 00 00 00 03 05 CB\",\"reply\":\"01 03 06 01 F4 09 29 17 70 4D 31\"}\n")
        << QString::fromUtf8("0 lx  -5.36 \u00B0C  100 %RH  answered 4 ms");

    Exchange refused = exchange(RequestKind::Measurement, "010300000003 05CB", "018302 C0F1", Outcome::Refused, 6);
    refused.exceptionCode = 2;
    refused.registers = { 500 }; // a refusal carries no reading, whatever else it holds
    QTest::newRow("refused") << refused << Decoded{}
        << QByteArray("{\"time\":\"2026-12-15T08:30:01.042+00:00\",\"station\":1,\"outcome\":\"refused\",\"exception\":2,"
                      "\"ms\":6,\"request\":\"01 03 00 00 00 03 05 CB\",\"reply\":\"01 83 02 C0 F1\"}\n")
        << QStringLiteral("refused (exception 02) 6 ms");

    QTest::newRow("unanswered") << exchange(RequestKind::Measurement, "020300000003 05F8", "", Outcome::Unanswered, 1000)
                                << Decoded{}
        << QByteArray("{\"time\":\"2026-12-15T08:30:01.042+00:00\",\"station\":2,\"outcome\":\"unanswered\",\"ms\":1000,"
                      "\"request\":\"02 03 00 00 00 03 05 F8\",\"reply\":\"\"}\n")
        << QStringLiteral("unanswered 1000 ms");

    QTest::newRow("parameter read") << exchange(RequestKind::ParameterRead, "010300040001 C5CB", "01030227 10A278", Outcome::Answered, 5)
                                    << Decoded{ 0, "1.0000", {} }
        << QByteArray("{\"time\":\"2026-12-15T08:30:01.042+00:00\",\"station\":1,\"outcome\":\"answered\",\"ms\":5,"
                      "\"param\":\"scale\",\"value\":1.0000,"
                      "\"request\":\"01 03 00 04 00 01 C5 CB\",\"reply\":\"01 03 02 27 10 A2 78\"}\n")
        << QStringLiteral("scale 1.0000  answered 5 ms");

    QTest::newRow("parameter write garbled") << exchange(RequestKind::ParameterWrite, "01060A050002 1A13", "01060A05", Outcome::Garbled, 27)
                                             << Decoded{ 1, "2", {} }
        << QByteArray("{\"time\":\"2026-12-15T08:30:01.042+00:00\",\"station\":1,\"outcome\":\"garbled\",\"ms\":27,"
                      "\"request\":\"01 06 0A 05 00 02 1A 13\",\"reply\":\"01 06 0A 05\"}\n")
        << QStringLiteral("garbled 27 ms");

    QTest::newRow("address read") << exchange(RequestKind::AddressRead, "FA2502000001 99FE", "FA2501 05 ", Outcome::Answered, 4)
                                  << Decoded{ -1, {}, 5 }
        << QByteArray("{\"time\":\"2026-12-15T08:30:01.042+00:00\",\"station\":250,\"outcome\":\"answered\",\"ms\":4,"
                      "\"address\":5,\"request\":\"FA 25 02 00 00 01 99 FE\",\"reply\":\"FA 25 01 05\"}\n")
        << QStringLiteral("address 5  answered 4 ms");

    // A pushed frame has no request and no response time.
    Exchange upload = exchange(RequestKind::Upload, "", "010306 01F4 0929 1770 4D31", Outcome::Answered, -1);
    upload.registers = { 500, 2345, 6000 };
    QTest::newRow("upload") << upload << Decoded{}
        << QByteArray("{\"time\":\"2026-12-15T08:30:01.042+00:00\",\"station\":1,\"outcome\":\"answered\","
                      "\"lux\":500,\"temperature\":23.45,\"humidity\":60,\"reply\":\"01 03 06 01 F4 09 29 17 70 4D 31\"}\n")
        << QString::fromUtf8("500 lx  23.45 \u00B0C  60 %RH  answered");
}

void tst_CtlOutput::lines()
{
    QFETCH(Exchange, exchange);
    QFETCH(Decoded, decoded);
    QFETCH(QByteArray, json);
    QFETCH(QString, human);
    QCOMPARE(lux::ctl::jsonLine(exchange, decoded), json);
    QCOMPARE(lux::ctl::humanLine(exchange, decoded), human);
}

void tst_CtlOutput::exitStatus_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::newRow("answered") << Outcome::Answered << 0;
    QTest::newRow("broadcast") << Outcome::Broadcast << 0;
    QTest::newRow("disconnected") << Outcome::Disconnected << 1;
    QTest::newRow("unanswered") << Outcome::Unanswered << 2;
    QTest::newRow("refused") << Outcome::Refused << 3;
    QTest::newRow("garbled") << Outcome::Garbled << 4;
    QTest::newRow("mismatched") << Outcome::Mismatched << 4;
}

void tst_CtlOutput::exitStatus()
{
    QFETCH(Outcome, outcome);
    QFETCH(int, status);
    QCOMPARE(lux::ctl::exitStatusOf(outcome), status);
}

void tst_CtlOutput::worstOfSeveral()
{
    // 1, then 2, 4, 3, 0: whichever order they come in.
    const QList<QList<int>> runs{ { 0, 3, 0 }, { 3, 4 }, { 4, 3 }, { 4, 2, 3 }, { 2, 1, 0 }, { 0, 0 } };
    const QList<int> worst{ 3, 4, 4, 2, 1, 0 };
    for (qsizetype i = 0; i < runs.size(); ++i) {
        int status = 0;
        for (const int s : runs[i])
            status = lux::ctl::worseStatus(status, s);
        QCOMPARE(status, worst[i]);
    }
}

void tst_CtlOutput::brokerUrls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("parsed"); // host port prefix, or empty when refused
    QTest::newRow("host only") << "mqtt://127.0.0.1" << "127.0.0.1 1883 luxtool";
    QTest::newRow("port") << "mqtt://broker.local:18830" << "broker.local 18830 luxtool";
    QTest::newRow("prefix") << "mqtt://host:1883/site7" << "host 1883 site7";
    QTest::newRow("nested prefix, trailing slash") << "mqtt://host/plant/hall2/" << "host 1883 plant/hall2";
    QTest::newRow("other scheme") << "http://host" << "";
    QTest::newRow("no host") << "mqtt://:1883" << "";
    QTest::newRow("wildcard in prefix") << "mqtt://host/site/#" << "";
    QTest::newRow("credentials") << "mqtt://user:secret@host" << "";
    // Refused for another reason first: the URL said back without its password.
    QTest::newRow("credentials, bad port") << "mqtt://user:secret@host:18x3/site" << "";
    QTest::newRow("credentials, slash in the password") << "mqtt://user:secret/x@host" << "";
    QTest::newRow("credentials, other scheme") << "http://user:secret@host" << "";
    QTest::newRow("credentials, no scheme") << "user:secret@host" << "";
}

void tst_CtlOutput::brokerUrls()
{
    QFETCH(QString, url);
    QFETCH(QString, parsed);
    QString error;
    const auto broker = lux::ctl::parseBrokerUrl(url, &error);
    if (parsed.isEmpty()) {
        QVERIFY(!broker);
        QVERIFY(error.contains(QLatin1String("--mqtt")));
        QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
        return;
    }
    QVERIFY2(broker, qPrintable(error));
    QCOMPARE(QStringLiteral("%1 %2 %3").arg(broker->host).arg(broker->port).arg(broker->prefix), parsed);
}

// A decimal text goes into a line as the window wrote it when JSON allows it, as the number it
// spells when not, and not at all when it is no finite number.
void tst_CtlOutput::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line");
    const QByteArray none = "{\"k\":1}\n";
    QTest::newRow("integer") << "500" << QByteArray("{\"k\":1,\"v\":500}\n");
    QTest::newRow("trailing zeros kept") << "1.0000" << QByteArray("{\"k\":1,\"v\":1.0000}\n");
    QTest::newRow("negative") << "-5.36" << QByteArray("{\"k\":1,\"v\":-5.36}\n");
    QTest::newRow("zero") << "0" << QByteArray("{\"k\":1,\"v\":0}\n");
    QTest::newRow("exponent") << "1.5e3" << QByteArray("{\"k\":1,\"v\":1.5e3}\n");
    QTest::newRow("spaces") << " 60 " << QByteArray("{\"k\":1,\"v\":60}\n");
    QTest::newRow("plus") << "+5" << QByteArray("{\"k\":1,\"v\":5}\n");
    QTest::newRow("bare point") << ".5" << QByteArray("{\"k\":1,\"v\":0.5}\n");
    QTest::newRow("trailing point") << "5." << QByteArray("{\"k\":1,\"v\":5}\n");
    QTest::newRow("leading zeros") << "007" << QByteArray("{\"k\":1,\"v\":7}\n");
    QTest::newRow("empty") << "" << none;
    QTest::newRow("text") << "abc" << none;
    QTest::newRow("nan") << "nan" << none;
    QTest::newRow("infinity") << "inf" << none;
    QTest::newRow("hex") << "0x10" << none;
}

void tst_CtlOutput::numbers()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, line);
    const QByteArray written = lux::ctl::JsonWriter().integer(QLatin1String("k"), 1).number(QLatin1String("v"), text).line();
    QCOMPARE(written, line);
    QJsonParseError error;
    QJsonDocument::fromJson(written, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

// commission's and bus --check's lines: fields in a fixed order, numbers as the window writes them.
void tst_CtlOutput::eventLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("waiting") << lux::ctl::commissionNoticeJson("waiting", 5, 0) << QByteArray("{\"event\":\"waiting\",\"address\":5}\n");
    QTest::newRow("still waiting") << lux::ctl::commissionNoticeJson("waiting", 5, 20)
                                   << QByteArray("{\"event\":\"waiting\",\"address\":5,\"waited\":20}\n");

    lux::CommissionedSensor done;
    done.oldAddress = 1;
    done.newAddress = 6;
    done.verified = true;
    done.reading = { "600", "23.45", "60.00" };
    done.after.words = { quint16(15000), quint16(1), quint16(60), quint16(900) };
    QTest::newRow("commissioned") << lux::ctl::commissionedJson(done)
        << QByteArray("{\"event\":\"commissioned\",\"old\":1,\"address\":6,\"verified\":true,\"lux\":600,\"temperature\":23.45,"
                      "\"humidity\":60.00,\"scale\":1.5000,\"mode\":1,\"interval\":60,\"offset\":900}\n");

    // Nothing read back: no reading and no parameters, only why.
    lux::CommissionedSensor failed;
    failed.oldAddress = 1;
    failed.newAddress = 7;
    failed.failure = QString::fromUtf8("地址 7 没有应答");
    QTest::newRow("failed") << lux::ctl::commissionedJson(failed)
        << QByteArray("{\"event\":\"failed\",\"old\":1,\"address\":7,\"verified\":false,\"failure\":\"") + failed.failure.toUtf8()
               + QByteArray("\"}\n");

    QTest::newRow("bus same") << lux::ctl::busCheckJson(5, "same", {}) << QByteArray("{\"station\":5,\"state\":\"same\"}\n");
    QTest::newRow("bus differs") << lux::ctl::busCheckJson(6, "differs", { "scale", "offset" })
                                 << QByteArray("{\"station\":6,\"state\":\"differs\",\"differs\":[\"scale\",\"offset\"]}\n");
}

void tst_CtlOutput::eventLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, expected);
    QCOMPARE(line, expected);
}

// Every kind of JSON luxctl prints or publishes (a string, an object of any fields, the scan's
// line, commission's and bus --check's lines, a discovery config) parses back to the text put in,
// whatever it holds.
void tst_CtlOutput::jsonEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "luxtool";
    QTest::newRow("quote") << "say \"hi\"";
    QTest::newRow("backslash") << "C:\\dev\\ttyUSB0";
    QTest::newRow("control characters") << QString::fromUtf8("a\tb\nc\rd\x01e\x1f");
    QTest::newRow("non-ASCII") << QString::fromUtf8("光照度/传感器 \u00B0C \U0001F4A1");
    QTest::newRow("all at once") << QString::fromUtf8("\"\\\n\u00E9/");
    QTest::newRow("looks like JSON") << "\",\"outcome\":\"answered\"}{";
}

void tst_CtlOutput::jsonEscapes()
{
    QFETCH(QString, text);

    const auto parsed = [](const QByteArray &json) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            qWarning() << error.errorString() << json;
        return document.object();
    };
    const auto oneLine = [](const QByteArray &line) { return line.endsWith('\n') && line.count('\n') == 1; };

    QJsonParseError error;
    const QJsonDocument quoted = QJsonDocument::fromJson(("[" + lux::ctl::jsonString(text) + "]").toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(quoted.array().at(0).toString(), text);

    lux::ctl::JsonWriter writer;
    writer.string(QLatin1String("text"), text).strings(QLatin1String("texts"), { text, "x" }).integer(QLatin1String("n"), -3);
    const QJsonObject written = parsed(writer.object());
    QCOMPARE(written.value("text").toString(), text);
    QCOMPARE(written.value("texts").toArray(), QJsonArray({ text, "x" }));
    QCOMPARE(written.value("n").toInt(), -3);
    QVERIFY(oneLine(writer.line()));
    QCOMPARE(parsed(writer.line()), written);

    const std::array<QString, 3> reading{ "500", "23.45", "60" };
    const QByteArray scan = lux::ctl::scanJson(text, text, 9600, 7, &reading);
    QVERIFY(oneLine(scan));
    const QJsonObject hit = parsed(scan);
    QCOMPARE(hit.value("port").toString(), text);
    QCOMPARE(hit.value("device").toString(), text);
    QCOMPARE(hit.value("address").toInt(), 7);
    QCOMPARE(hit.value("temperature").toDouble(), 23.45);

    const QByteArray notice = lux::ctl::commissionNoticeJson(text, 5, 10);
    QVERIFY(oneLine(notice));
    QCOMPARE(parsed(notice), QJsonObject({ { "event", text }, { "address", 5 }, { "waited", 10 } }));

    // A reason in the operator's language may hold anything.
    lux::CommissionedSensor sensor;
    sensor.oldAddress = 1;
    sensor.newAddress = 5;
    sensor.reading = { "500", "23.45", "60" };
    sensor.failure = text;
    const QByteArray commissioned = lux::ctl::commissionedJson(sensor);
    QVERIFY(oneLine(commissioned));
    const QJsonObject failed = parsed(commissioned);
    QCOMPARE(failed.value("failure").toString(), text);
    QCOMPARE(failed.value("event").toString(), QStringLiteral("failed"));
    QCOMPARE(failed.value("lux").toInt(), 500);

    const QByteArray check = lux::ctl::busCheckJson(6, text, { text });
    QVERIFY(oneLine(check));
    QCOMPARE(parsed(check), QJsonObject({ { "station", 6 }, { "state", text }, { "differs", QJsonArray{ text } } }));

    // The topic prefix is the operator's: it goes into the discovery config escaped.
    const QJsonObject config = parsed(lux::ctl::haDiscoveryConfig(text, 3, "lux", "Illuminance", "illuminance", "lx"));
    QCOMPARE(config.value("state_topic").toString(), text + "/3/state");
    QCOMPARE(config.value("availability").toArray().at(0).toObject().value("topic").toString(), text + "/status");
    QCOMPARE(config.value("availability").toArray().at(1).toObject().value("topic").toString(), text + "/3/availability");
    QCOMPARE(config.value("value_template").toString(), QStringLiteral("{{ value_json.lux }}"));
    QCOMPARE(config.value("device").toObject().value("name").toString(), QStringLiteral("Light sensor 3"));
}

QTEST_GUILESS_MAIN(tst_CtlOutput)
#include "tst_ctloutput.moc"
