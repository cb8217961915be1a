// luxctl publish against a real mosquitto broker on loopback, read back with mosquitto_sub:
// readings arrive in order and complete when the broker comes after the publisher or goes away
// mid-run, and the broker says "offline" for a publisher that was killed.
#include "luxctlrun.h"
#include "simulator.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

class tst_Publish : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void brokerStartsAfterPublisher();
    void brokerRestartsMidRun();
    void willSaysOfflineWhenKilled();
    void discoveryConfigurations();
};

namespace {

constexpr int kLongWait = 60000;

// mosquitto on 127.0.0.1:port, keeping its sessions in dir across a restart.
struct Broker
{
    Broker(const QString &dir, quint16 port) : m_dir(dir), m_port(port)
    {
        QFile config(QDir(dir).filePath("mosquitto.conf"));
        if (config.open(QIODevice::WriteOnly))
            // Run as root, mosquitto would become the user "mosquitto", who cannot write dir.
            config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence true\npersistence_location %2/\n"
                                        "user %3\n")
                             .arg(port).arg(dir, QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name)).toUtf8());
    }
    ~Broker() { stop(); }

    bool start()
    {
        m_process.start(QStringLiteral("mosquitto"), { QStringLiteral("-c"), QDir(m_dir).filePath("mosquitto.conf") });
        if (!m_process.waitForStarted())
            return false;
        return QTest::qWaitFor([this] {
            if (m_process.state() != QProcess::Running)
                return true;
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(1000);
        }, kLongWait) && m_process.state() == QProcess::Running;
    }
    // A clean stop, so the broker keeps the subscriber's session and what waits for it.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(kLongWait);
    }

    QString m_dir;
    quint16 m_port;
    QProcess m_process;
};

// mosquitto_sub with a persistent session at QoS 1: what it received, by topic and payload.
struct Subscriber
{
    explicit Subscriber(quint16 port) : m_port(port) {}
    ~Subscriber() { stop(); }

    bool start()
    {
        // Line-buffered: its debug lines (the SUBACK) would otherwise wait in a pipe's buffer.
        m_process.start(QStringLiteral("stdbuf"),
                        { "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", QString::number(m_port), "-q", "1", "-c", "-i", "tst-publish",
                          "-t", "luxtool/#", "-t", "homeassistant/#", "-v", "-d" });
        if (!m_process.waitForStarted())
            return false;
        const qsizetype from = output().size();
        return QTest::qWaitFor([this, from] { return output().indexOf(QLatin1String("received SUBACK"), from) >= 0; }, kLongWait);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        output();
        m_process.terminate();
        m_process.waitForFinished(kLongWait);
        output();
    }
    const QString &output()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }
    QString lastPayload(const QString &topic)
    {
        const QStringList all = payloads(topic);
        return all.isEmpty() ? QString() : all.last();
    }
    // The payloads on a topic in arrival order, every subscriber run so far.
    QStringList payloads(const QString &topic)
    {
        QStringList found;
        for (const QString &line : output().split(QLatin1Char('\n'))) {
            if (line.startsWith(topic + QLatin1Char(' ')))
                found << line.mid(topic.size() + 1);
        }
        return found;
    }

    quint16 m_port;
    QProcess m_process;
    QString m_output;
};

struct Publisher : QProcess
{
    ~Publisher() override
    {
        if (state() != NotRunning) {
            kill();
            waitForFinished();
        }
    }
    const QString &errors()
    {
        m_errors += QString::fromUtf8(readAllStandardError());
        return m_errors;
    }
    QString m_errors;
};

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
    bool up()
    {
        sim = startSimulator(dir.path(), 1, { "--steady" });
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
    if (QStandardPaths::findExecutable(QStringLiteral("mosquitto")).isEmpty()
        && QStandardPaths::findExecutable(QStringLiteral("mosquitto"), { "/usr/sbin" }).isEmpty())
        QFAIL("mosquitto is not installed (./test installs it)");
    qputenv("PATH", qgetenv("PATH") + ":/usr/sbin");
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

void tst_Publish::willSaysOfflineWhenKilled()
{
    Site site;
    QVERIFY(site.up());
    site.publish({ "--interval", "100" });
    QTRY_VERIFY_WITH_TIMEOUT(!site.subscriber.payloads("luxtool/1/state").isEmpty(), kLongWait);
    QCOMPARE(site.subscriber.lastPayload("luxtool/status"), QStringLiteral("online"));
    site.publisher.kill();
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.lastPayload("luxtool/status"), QStringLiteral("offline"), kLongWait);
}

void tst_Publish::discoveryConfigurations()
{
    Site site;
    QVERIFY(site.up());
    site.publish({ "--count", "1", "--ha-discovery" });
    QVERIFY(site.publisher.waitForFinished(kLongWait));
    QCOMPARE(site.publisher.exitCode(), 0);
    const struct
    {
        const char *topic;
        const char *expected;
    } configs[] = {
        { "homeassistant/sensor/luxtool_1_lux/config",
          "{\"name\":\"Illuminance\",\"unique_id\":\"luxtool_1_lux\",\"object_id\":\"luxtool_1_lux\",\"state_topic\":\"luxtool/1/state\","
          "\"value_template\":\"{{ value_json.lux }}\",\"device_class\":\"illuminance\",\"unit_of_measurement\":\"lx\","
          "\"state_class\":\"measurement\",\"availability_topic\":\"luxtool/status\","
          "\"device\":{\"identifiers\":[\"luxtool_1\"],\"name\":\"Light sensor 1\",\"manufacturer\":\"luxtool\"}}" },
        { "homeassistant/sensor/luxtool_1_temperature/config", "\"device_class\":\"temperature\",\"unit_of_measurement\":\"\u00B0C\"" },
        { "homeassistant/sensor/luxtool_1_humidity/config", "\"device_class\":\"humidity\",\"unit_of_measurement\":\"%\"" },
    };
    for (const auto &config : configs) {
        QTRY_COMPARE_WITH_TIMEOUT(site.subscriber.payloads(QString::fromLatin1(config.topic)).size(), 1, kLongWait);
        QVERIFY2(site.subscriber.payloads(QString::fromLatin1(config.topic)).first().contains(QString::fromUtf8(config.expected)),
                 config.topic);
    }
}

QTEST_GUILESS_MAIN(tst_Publish)
#include "tst_publish.moc"
