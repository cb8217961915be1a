// luxctl publish against a real mosquitto broker on loopback, read back with mosquitto_sub:
// readings arrive in order and complete when the broker comes after the publisher or goes away
// mid-run, the broker says "offline" for a publisher that was killed, each station's availability
// follows its answers, discovery configurations hold what Home Assistant requires and come again
// on its birth message, and a run with an end ends without a broker and says only what is so.
#include "mqttsite.h"
#include "simulator.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>

class tst_Publish : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void brokerStartsAfterPublisher();
    void brokerRestartsMidRun();
    void stalledBrokerIsNamed();
    void willSaysOfflineWhenKilled();
    void availabilityPerStation();
    void discoveryConfigurations();
    void exitPaths_data();
    void exitPaths();
    void retainedState_data();
    void retainedState();
};

namespace {

void startPublisher(Publisher &publisher, const QString &dir, quint16 port, const QStringList &more)
{
    publisher.start(luxctl(),
                    QStringList{ "--settings-dir", dir, "--port", "COM1", "publish", "--mqtt",
                                 QStringLiteral("mqtt://127.0.0.1:%1").arg(port) } + more);
}

// One site: the simulated sensor, a broker, a subscriber with its session and a publisher.
struct Site
{
    Site() : port(freePort()), broker(dir.path(), port), subscriber(port) {}

    // The sensor, then the broker and the subscriber's session.
    bool up(const QStringList &simulator = {})
    {
        sim = startSimulator(dir.path(), 1, QStringList{ "--steady" } + simulator);
        return sim && brokerUp();
    }
    bool brokerUp() { return broker.start() && subscriber.start(); }
    // A clean stop: the broker keeps the subscriber's session and what waits for it.
    void brokerDown()
    {
        broker.stop();
        subscriber.stop();
    }
    void publish(const QStringList &more) { startPublisher(publisher, dir.path(), port, more); }

    QTemporaryDir dir;
    std::unique_ptr<Simulator> sim;
    quint16 port;
    Broker broker;
    Subscriber subscriber;
    Publisher publisher;
};

// The readings' times, each once: a reading the broker took but did not acknowledge before it
// went away comes again (QoS 1 is at least once), in its place.
QStringList readingTimes(const QStringList &payloads)
{
    static const QRegularExpression time(QStringLiteral("^\\{\"time\":\"([^\"]+)\",\"station\":1,\"outcome\":\"answered\",.*\"lux\":500,"));
    QStringList times;
    for (const QString &payload : payloads) {
        const QRegularExpressionMatch match = time.match(payload);
        if (!match.hasMatch())
            return { QStringLiteral("not a reading: ") + payload };
        if (!times.contains(match.captured(1)))
            times << match.captured(1);
    }
    return times;
}

bool inOrder(const QStringList &times)
{
    return std::is_sorted(times.begin(), times.end()); // ISO 8601 with one offset sorts as text
}

} // namespace

void tst_Publish::initTestCase()
{
    if (!haveMosquitto())
        QFAIL("mosquitto is not installed (./test installs it)");
}

void tst_Publish::brokerStartsAfterPublisher()
{
    Site site;
    // The subscriber's session is made first, then the broker goes away and keeps it.
    QVERIFY(site.up());
    site.brokerDown();

    site.publish({ "--interval", "50", "--count", "10" });
    QTRY_VERIFY_WITH_TIMEOUT(site.publisher.errors().contains(QLatin1String("unreachable")), kLongWait);
    QVERIFY(site.brokerUp());
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QCOMPARE(site.publisher.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(readingTimes(site.subscriber.payloads("luxtool/1/state")).size(), 10, kLongWait);
    QVERIFY(inOrder(readingTimes(site.subscriber.payloads("luxtool/1/state"))));
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/status"), QStringLiteral("offline"), kLongWait);
    QVERIFY(site.subscriber.payloads("luxtool/status").contains(QStringLiteral("online")));
}

void tst_Publish::brokerRestartsMidRun()
{
    Site site;
    QVERIFY(site.up());
    site.publish({ "--interval", "50", "--count", "40" });
    QTRY_VERIFY_WITH_TIMEOUT(site.subscriber.payloads("luxtool/1/state").size() >= 5, kLongWait);
    site.brokerDown();
    QTRY_VERIFY_WITH_TIMEOUT(site.publisher.errors().contains(QLatin1String("unreachable")), kLongWait);
    QVERIFY(site.brokerUp());
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QCOMPARE(site.publisher.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(readingTimes(site.subscriber.payloads("luxtool/1/state")).size(), 40, kLongWait);
    QVERIFY(inOrder(readingTimes(site.subscriber.payloads("luxtool/1/state"))));
}

// A broker that stops answering without closing anything (stopped, as a hung host would be): the
// keep-alive finds it and says so in its own words; once it answers again the readings go on, in
// the order they were taken.
void tst_Publish::stalledBrokerIsNamed()
{
    Site site;
    QVERIFY(site.up());
    site.publish({ "--interval", "100", "--mqtt-keepalive", "5" });
    QTRY_VERIFY_WITH_TIMEOUT(site.subscriber.payloads("luxtool/1/state").size() >= 3, kLongWait);
    const pid_t broker = pid_t(site.broker.m_process.processId());
    QElapsedTimer stalled;
    stalled.start();
    QCOMPARE(::kill(broker, SIGSTOP), 0);
    const bool named = QTest::qWaitFor([&] { return site.publisher.errors().contains(QLatin1String("broker did not answer within the keepalive")); }, kLongWait);
    const qint64 namedMs = stalled.elapsed();
    QCOMPARE(::kill(broker, SIGCONT), 0);
    QVERIFY2(named, qPrintable(site.publisher.errors()));
    qInfo("the stall named after %lld ms", namedMs);
    // Not before the first keep-alive has passed without a word from the broker.
    QVERIFY2(namedMs >= 5000, qPrintable(QString::number(namedMs)));
    QVERIFY(!site.publisher.errors().contains(QLatin1String("Unknown error")));

    const qsizetype before = site.subscriber.payloads("luxtool/1/state").size();
    QTRY_VERIFY_WITH_TIMEOUT(site.publisher.errors().count(QLatin1String("MQTT: connected to")) >= 2, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(site.subscriber.payloads("luxtool/1/state").size() >= before + 3, kLongWait);
    ::kill(pid_t(site.publisher.processId()), SIGTERM);
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QCOMPARE(site.publisher.exitStatus(), QProcess::NormalExit);
    const QStringList times = readingTimes(site.subscriber.payloads("luxtool/1/state"));
    QVERIFY2(!times.isEmpty() && !times.first().startsWith(QLatin1String("not a reading")), qPrintable(times.join(' ')));
    QVERIFY(inOrder(times));
}

void tst_Publish::willSaysOfflineWhenKilled()
{
    Site site;
    QVERIFY(site.up());
    site.publish({ "--interval", "100" });
    QTRY_VERIFY_WITH_TIMEOUT(!site.subscriber.payloads("luxtool/1/state").isEmpty(), kLongWait);
    QCOMPARE(site.subscriber.lastPayload("luxtool/status"), QStringLiteral("online"));
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/1/availability"), QStringLiteral("online"), kLongWait);
    site.publisher.kill();
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/status"), QStringLiteral("offline"), kLongWait);
    // Only the publisher could clear a station's availability: a consumer that needs every
    // availability topic (Home Assistant's availability_mode all) sees the station unavailable.
    QCOMPARE(site.subscriber.payloads("luxtool/1/availability"), QStringList{ QStringLiteral("online") });
}

namespace {

// Station 2's requests since it last answered, from the publisher's JSON lines so far.
int failuresSinceAnswer(const QString &lines, int station)
{
    int failures = 0;
    for (const QString &line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject exchange = QJsonDocument::fromJson(line.toUtf8()).object();
        if (exchange.value("station").toInt() != station)
            continue;
        failures = exchange.value("outcome").toString() == QLatin1String("answered") ? 0 : failures + 1;
    }
    return failures;
}

} // namespace

void tst_Publish::availabilityPerStation()
{
    Site site;
    // Station 2 is dead at the start; each SIGUSR1 puts its cable back or pulls it again.
    QVERIFY(site.up({ "--stations", "1-3", "--silent", "2" }));
    site.publish({ "--stations", "1-3", "--interval", "100", "--timeout", "300", "--json" });
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/2/availability"), QStringLiteral("offline"), kLongWait);
    QVERIFY2(failuresSinceAnswer(site.publisher.out(), 2) >= 3, qPrintable(site.publisher.out()));
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/1/availability"), QStringLiteral("online"), kLongWait);
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/3/availability"), QStringLiteral("online"), kLongWait);

    ::kill(pid_t(site.sim->processId()), SIGUSR1);
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/2/availability"), QStringLiteral("online"), kLongWait);
    ::kill(pid_t(site.sim->processId()), SIGUSR1);
    // Two failures are not yet an outage: offline comes with the third.
    QTRY_VERIFY_WITH_TIMEOUT(failuresSinceAnswer(site.publisher.out(), 2) >= 1, kLongWait);
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/2/availability"), QStringLiteral("offline"), kLongWait);
    QVERIFY2(failuresSinceAnswer(site.publisher.out(), 2) >= 3, qPrintable(site.publisher.out()));
    QCOMPARE(site.subscriber.payloads("luxtool/2/availability"),
             (QStringList{ QStringLiteral("offline"), QStringLiteral("online"), QStringLiteral("offline") }));
    QCOMPARE(site.subscriber.payloads("luxtool/1/availability"), QStringList{ QStringLiteral("online") });
    QCOMPARE(site.subscriber.payloads("luxtool/3/availability"), QStringList{ QStringLiteral("online") });
    QCOMPARE(site.subscriber.lastPayload("luxtool/status"), QStringLiteral("online"));

    // A clean stop leaves nothing looking alive; the status says a station went unanswered.
    site.publisher.terminate();
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QCOMPARE(site.publisher.exitCode(), 2);
    for (const char *topic : { "luxtool/1/availability", "luxtool/2/availability", "luxtool/3/availability", "luxtool/status" })
        QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload(QString::fromLatin1(topic)), QStringLiteral("offline"), kLongWait);
}

namespace {

// What Home Assistant's MQTT discovery requires of a sensor's configuration, per station S and
// quantity Q: the value at each key (JSON text), or "absent" for keys it deprecated or that must
// not be used together with the ones given.
struct Requirement
{
    const char *key; // "device/name": a key inside the device block
    const char *value;
};
constexpr Requirement kSchema[] = {
    { "name", "\"NAME\"" },
    { "unique_id", "\"luxtool_S_Q\"" },
    { "default_entity_id", "\"sensor.luxtool_S_Q\"" },
    { "object_id", "absent" },
    { "state_topic", "\"luxtool/S/state\"" },
    { "value_template", "\"{{ value_json.Q }}\"" },
    { "device_class", "\"CLASS\"" },
    { "unit_of_measurement", "\"UNIT\"" },
    { "state_class", "\"measurement\"" },
    { "availability", "[{\"topic\":\"luxtool/status\"},{\"topic\":\"luxtool/S/availability\"}]" },
    { "availability_topic", "absent" },
    { "availability_mode", "\"all\"" },
    { "expire_after", "90" },
    { "device/identifiers", "[\"luxtool_S\"]" },
    { "device/name", "\"Light sensor S\"" },
    { "device/model", "\"Modbus RTU illuminance sensor\"" },
    { "device/manufacturer", "\"luxtool\"" },
    { "device/sw_version", "\"VERSION\"" },
};

struct Sensor
{
    const char *key;
    const char *name;
    const char *deviceClass;
    const char *unit;
};
constexpr Sensor kSensors[] = {
    { "lux", "Illuminance", "illuminance", "lx" },
    { "temperature", "Temperature", "temperature", "\u00B0C" },
    { "humidity", "Humidity", "humidity", "%" },
};

QString jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return QString::fromUtf8(QJsonDocument(QJsonArray{ value }).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// What the configuration breaks of the schema, one line per key; empty when it holds.
QStringList schemaFaults(const QJsonObject &config, int station, const Sensor &sensor, const QString &version)
{
    QStringList faults;
    for (const Requirement &requirement : kSchema) {
        const QStringList path = QString::fromLatin1(requirement.key).split(QLatin1Char('/'));
        const QJsonObject holder = path.size() == 2 ? config.value(path[0]).toObject() : config;
        const QJsonValue value = holder.value(path.last());
        const QString expected = QString::fromUtf8(requirement.value)
                                     .replace("NAME", QLatin1String(sensor.name))
                                     .replace("CLASS", QLatin1String(sensor.deviceClass))
                                     .replace("UNIT", QString::fromUtf8(sensor.unit))
                                     .replace("VERSION", version)
                                     .replace("_Q", QStringLiteral("_") + QLatin1String(sensor.key))
                                     .replace("json.Q", QStringLiteral("json.") + QLatin1String(sensor.key))
                                     .replace(QRegularExpression("(?<=[/_ ])S(?=[/_\"])"), QString::number(station));
        const QString found = value.isUndefined() ? QStringLiteral("absent") : jsonText(value);
        if (found != expected)
            faults << QStringLiteral("%1: %2, not %3").arg(QLatin1String(requirement.key), found, expected);
    }
    return faults;
}

} // namespace

void tst_Publish::discoveryConfigurations()
{
    Site site;
    QVERIFY(site.up({ "--stations", "1-2" }));
    site.publish({ "--stations", "1-2", "--interval", "200", "--ha-discovery", "--expire-after", "90" });
    const LuxctlRun version = runLuxctl({ "--version" });
    QVERIFY(version.out.startsWith("luxctl "));
    const QString number = version.out.mid(7).trimmed();

    const auto topicOf = [](int station, const Sensor &sensor) {
        return QStringLiteral("homeassistant/sensor/luxtool_%1_%2/config").arg(station).arg(QLatin1String(sensor.key));
    };
    for (const int station : { 1, 2 }) {
        for (const Sensor &sensor : kSensors) {
            const QString topic = topicOf(station, sensor);
            QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.payloads(topic).size(), 1, kLongWait);
            QJsonParseError error;
            const QJsonDocument config = QJsonDocument::fromJson(site.subscriber.payloads(topic).first().toUtf8(), &error);
            QVERIFY2(config.isObject(), qPrintable(topic + ": " + error.errorString()));
            const QStringList faults = schemaFaults(config.object(), station, sensor, number);
            QVERIFY2(faults.isEmpty(), qPrintable(topic + ": " + faults.join("; ")));
        }
    }
    // Kept by the broker for a consumer that comes later.
    Subscriber later(site.port, { "homeassistant/sensor/#" }, QString());
    QVERIFY(later.start());
    QTRY_COMPARE_WITH_TIMEOUT(later.payloads(topicOf(2, kSensors[2])).size(), 1, kLongWait);
    QVERIFY(later.receivedRetained(topicOf(1, kSensors[0])));

    // Home Assistant started again: its birth message brings every configuration again.
    QVERIFY(runTool("mosquitto_pub", { "-h", "127.0.0.1", "-p", QString::number(site.port), "-t", "homeassistant/status", "-m", "online" },
                    site.dir.path()));
    for (const int station : { 1, 2 }) {
        for (const Sensor &sensor : kSensors)
            QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.payloads(topicOf(station, sensor)).size(), 2, kLongWait);
    }
    // Anything else on the birth topic is not a birth.
    QVERIFY(runTool("mosquitto_pub", { "-h", "127.0.0.1", "-p", QString::number(site.port), "-t", "homeassistant/status", "-m", "offline" },
                    site.dir.path()));
    QVERIFY(runTool("mosquitto_pub", { "-h", "127.0.0.1", "-p", QString::number(site.port), "-t", "homeassistant/status", "-m", "online" },
                    site.dir.path()));
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.payloads(topicOf(2, kSensors[2])).size(), 3, kLongWait);
    QCOMPARE(site.subscriber.payloads(topicOf(1, kSensors[0])).size(), 3);
    site.publisher.terminate();
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QCOMPARE(site.publisher.exitCode(), 0);
}

void tst_Publish::exitPaths_data()
{
    QTest::addColumn<bool>("broker");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("atLeastMs");
    QTest::addColumn<QString>("said");

    // Every reading acknowledged: nothing on standard error but the connection.
    QTest::newRow("delivered") << true << QStringList{ "--count", "2", "--interval", "50" } << 0 << 0 << QString();
    QTest::newRow("no broker, --give-up") << false << QStringList{ "--count", "2", "--interval", "50", "--give-up", "2" } << 1 << 2000
                                          << QStringLiteral("unreachable for 2 s (Connection refused); giving up: 2 of 2 readings not delivered");
}

void tst_Publish::exitPaths()
{
    QFETCH(bool, broker);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(int, atLeastMs);
    QFETCH(QString, said);
    Site site;
    QVERIFY(broker ? site.up() : bool(site.sim = startSimulator(site.dir.path(), 1, { "--steady" })));
    // The false note came in about half of the runs: five in a row.
    for (int run = 0; run < (broker ? 5 : 1); ++run) {
        Publisher publisher;
        QElapsedTimer clock;
        clock.start();
        startPublisher(publisher, site.dir.path(), site.port, arguments);
        QVERIFY(publisher.waitForFinished(kLongWait));
        QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(publisher.exitCode(), status);
        const QString errors = publisher.errors();
        if (said.isEmpty())
            QCOMPARE(errors, QStringLiteral("luxctl: MQTT: connected to mqtt://127.0.0.1:%1\n").arg(site.port));
        else
            QVERIFY2(errors.contains(said), qPrintable(errors));
    }
}

void tst_Publish::retainedState_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("retained");
    QTest::newRow("default: not kept") << QStringList{} << false;
    QTest::newRow("--retain-state") << QStringList{ "--retain-state" } << true;
}

void tst_Publish::retainedState()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, retained);
    Site site;
    QVERIFY(site.up());
    site.publish(QStringList{ "--count", "3", "--interval", "50" } + arguments);
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QCOMPARE(site.publisher.exitCode(), 0);
    // A consumer that comes later: the broker sends what it kept of the state topic, then the
    // status it always keeps, in the order of the subscriptions.
    Subscriber later(site.port, { "luxtool/1/state", "luxtool/status" }, QString());
    QVERIFY(later.start());
    QTRY_COMPARE_WITH_TIMEOUT(later.lastPayload("luxtool/status"), QStringLiteral("offline"), kLongWait);
    QCOMPARE(later.receivedRetained("luxtool/1/state"), retained);
    QCOMPARE(later.payloads("luxtool/1/state").size(), retained ? 1 : 0);
}

QTEST_GUILESS_MAIN(tst_Publish)
#include "tst_publish.moc"
