// luxctl publish to a broker that wants TLS and a login, as a site's broker does: mosquitto on
// loopback with certificates the test makes with openssl and a password file. Readings arrive
// with the right authority and login, a wrong password or a certificate for another host ends
// the run with the reason and nothing delivered, a client certificate is presented when asked,
// and the password is never in the process's arguments or in anything it writes.
#include "mqttsite.h"
#include "simulator.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

class tst_PublishTls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginAndCertificates_data();
    void loginAndCertificates();
    void passwordNeverShown();
    void configFile();
    void loginRefusedLaterIsNamed();
    void namesAsBytes_data();
    void namesAsBytes();

private:
    // One broker for every case: a TLS listener with the right host name, one for another host
    // name, one that asks for a client certificate, and a plain one for the test's reader.
    QTemporaryDir m_dir;
    std::unique_ptr<Certificates> m_certificates;
    std::unique_ptr<Broker> m_broker;
    std::unique_ptr<Simulator> m_sim;
    quint16 m_tls = 0;
    quint16 m_otherHost = 0;
    quint16 m_mutual = 0;
    quint16 m_plain = 0;
};

namespace {

const QByteArray kPassword = QByteArrayLiteral("s3cret-Pa55word");

} // namespace

void tst_PublishTls::initTestCase()
{
    if (!haveMosquitto())
        QFAIL("mosquitto is not installed (./test installs it)");
    const QString dir = m_dir.path();
    m_certificates = std::make_unique<Certificates>(dir);
    QVERIFY(m_certificates->makeAuthority());
    QVERIFY(m_certificates->make("broker", "localhost", "localhost"));
    QVERIFY(m_certificates->make("elsewhere", "broker.elsewhere.example", "broker.elsewhere.example"));
    QVERIFY(m_certificates->make("client", "site7"));
    QVERIFY(writeFile(QDir(dir).filePath("passwords"), {}));
    QVERIFY(runTool("mosquitto_passwd", { "-b", "passwords", "site7", QString::fromLatin1(kPassword) }, dir));
    QVERIFY(runTool("mosquitto_passwd", { "-b", "passwords", "reader", "reader" }, dir));
    QVERIFY(writeFile(QDir(dir).filePath("password"), kPassword + "\n"));
    QVERIFY(writeFile(QDir(dir).filePath("wrong-password"), "not-the-password\n"));

    m_tls = freePort();
    m_otherHost = freePort();
    m_mutual = freePort();
    m_plain = freePort();
    const QString tlsListener = QStringLiteral("listener %1 127.0.0.1\ncafile %2\ncertfile %3\nkeyfile %4\n");
    QString config = QStringLiteral("per_listener_settings true\n");
    config += tlsListener.arg(m_tls).arg(m_certificates->path("ca.crt"), m_certificates->path("broker.crt"), m_certificates->path("broker.key"))
        + QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(QDir(dir).filePath("passwords"));
    config += tlsListener.arg(m_otherHost).arg(m_certificates->path("ca.crt"), m_certificates->path("elsewhere.crt"), m_certificates->path("elsewhere.key"))
        + QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(QDir(dir).filePath("passwords"));
    config += tlsListener.arg(m_mutual).arg(m_certificates->path("ca.crt"), m_certificates->path("broker.crt"), m_certificates->path("broker.key"))
        + QStringLiteral("require_certificate true\nuse_identity_as_username true\nallow_anonymous false\n");
    config += QStringLiteral("listener %1 127.0.0.1\nallow_anonymous false\npassword_file %2\n").arg(m_plain).arg(QDir(dir).filePath("passwords"));
    m_broker = std::make_unique<Broker>(dir, QList<quint16>{ m_tls, m_otherHost, m_mutual, m_plain }, config);
    QVERIFY(m_broker->start());
    m_sim = startSimulator(dir, 1, { "--steady" });
    QVERIFY(m_sim);
}

void tst_PublishTls::cleanupTestCase()
{
    m_sim.reset();
    m_broker.reset();
}

void tst_PublishTls::loginAndCertificates_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("listener"); // tls, other-host, mutual
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("passwordFromEnvironment");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said"); // a pattern in standard error

    const QStringList login{ "--mqtt-user", "site7", "--mqtt-password-file", "password" };
    QTest::newRow("CA and login") << "ca-login" << "tls" << QStringList{ "--mqtt-ca", "ca.crt" } + login << false << 0 << QString();
    QTest::newRow("password from the environment") << "environment" << "tls" << QStringList{ "--mqtt-ca", "ca.crt", "--mqtt-user", "site7" }
                                                   << true << 0 << QString();
    QTest::newRow("wrong password") << "wrong" << "tls"
                                    << QStringList{ "--mqtt-ca", "ca.crt", "--mqtt-user", "site7", "--mqtt-password-file", "wrong-password" }
                                    << false << 1 << QStringLiteral("refused the connection: Connection Refused: not authorised\\.");
    QTest::newRow("no login") << "anonymous" << "tls" << QStringList{ "--mqtt-ca", "ca.crt" } << false << 1
                              << QStringLiteral("refused the connection: Connection Refused: not authorised\\.");
    QTest::newRow("certificate for another host") << "elsewhere" << "other-host" << QStringList{ "--mqtt-ca", "ca.crt" } + login << false << 1
                                                  << QStringLiteral("refused the connection: TLS: certificate verify failed");
    QTest::newRow("another host, --mqtt-insecure") << "insecure" << "other-host" << QStringList{ "--mqtt-ca", "ca.crt", "--mqtt-insecure" } + login
                                                   << false << 0 << QString();
    QTest::newRow("the system's authorities do not know the test's") << "system-ca" << "tls" << login << false << 1
                                                                      << QStringLiteral("refused the connection: TLS: certificate verify failed");
    QTest::newRow("mutual TLS") << "mutual" << "mutual" << QStringList{ "--mqtt-ca", "ca.crt", "--mqtt-cert", "client.crt", "--mqtt-key", "client.key" }
                                << false << 0 << QString();
    // The broker's alert comes after the client's side of the handshake: a refusal when it is read
    // at the first attempt, else a lost connection, retried until the run gives up.
    QTest::newRow("mutual TLS without a client certificate")
        << "no-client-cert" << "mutual" << QStringList{ "--mqtt-ca", "ca.crt", "--give-up", "3" } << false << 1
        << QStringLiteral("refused the connection: TLS: .*certificate required|giving up: 20 of 20 readings not delivered");
}

void tst_PublishTls::loginAndCertificates()
{
    QFETCH(QString, prefix);
    QFETCH(QString, listener);
    QFETCH(QStringList, arguments);
    QFETCH(bool, passwordFromEnvironment);
    QFETCH(int, status);
    QFETCH(QString, said);
    const quint16 port = listener == "tls" ? m_tls : listener == "other-host" ? m_otherHost : m_mutual;

    Subscriber reader(m_plain, { prefix + "/#" }, QString(), { "-u", "reader", "-P", "reader" });
    QVERIFY(reader.start());
    Publisher publisher;
    publisher.setWorkingDirectory(m_dir.path());
    if (passwordFromEnvironment) {
        QProcessEnvironment environment = publisher.processEnvironment();
        environment.insert("LUXCTL_MQTT_PASSWORD", QString::fromLatin1(kPassword));
        publisher.setProcessEnvironment(environment);
    }
    publisher.start(luxctl(), QStringList{ "--settings-dir", m_dir.path(), "--port", "COM1", "publish", "--mqtt",
                                           QStringLiteral("mqtts://localhost:%1/%2").arg(port).arg(prefix), "--count", "20", "--interval", "50" }
                                  + arguments);
    QVERIFY(publisher.waitForFinished(kLongWait));
    const QString errors = publisher.errors();
    QVERIFY2(!errors.contains(QString::fromLatin1(kPassword)), qPrintable(errors));
    QVERIFY2(said.isEmpty() || errors.contains(QRegularExpression(said)), qPrintable(errors));
    QCOMPARE(publisher.exitCode(), status);
    if (status != 0) {
        QVERIFY2(!reader.output().contains(prefix + "/1/state"), qPrintable(reader.output()));
        return;
    }
    QCOMPARE(errors, QStringLiteral("luxctl: MQTT: connected to mqtts://localhost:%1/%2\n").arg(port).arg(prefix));
    QTRY_COMPARE_WITH_TIMEOUT(reader.payloads(prefix + "/1/state").size(), 20, kLongWait);
    QStringList times;
    for (const QString &payload : reader.payloads(prefix + "/1/state"))
        times << payload.section(QLatin1Char('"'), 3, 3);
    QVERIFY2(std::is_sorted(times.begin(), times.end()), qPrintable(times.join(' ')));
    QCOMPARE(QSet<QString>(times.begin(), times.end()).size(), 20);
}

void tst_PublishTls::passwordNeverShown()
{
    // From the file and from the environment, a running publisher's arguments never hold it.
    for (const bool fromEnvironment : { false, true }) {
        Publisher publisher;
        publisher.setWorkingDirectory(m_dir.path());
        QStringList login{ "--mqtt-user", "site7" };
        if (fromEnvironment) {
            QProcessEnvironment environment = publisher.processEnvironment();
            environment.insert("LUXCTL_MQTT_PASSWORD", QString::fromLatin1(kPassword));
            publisher.setProcessEnvironment(environment);
        } else {
            login << "--mqtt-password-file" << "password";
        }
        publisher.start(luxctl(), QStringList{ "--settings-dir", m_dir.path(), "--port", "COM1", "publish", "--mqtt",
                                               QStringLiteral("mqtts://localhost:%1/shown").arg(m_tls), "--mqtt-ca", "ca.crt", "--interval", "100" }
                                      + login);
        QTRY_VERIFY_WITH_TIMEOUT(publisher.errors().contains("connected"), kLongWait);
        QProcess ps;
        ps.start("ps", { "-o", "args=", "-p", QString::number(publisher.processId()) });
        QVERIFY(ps.waitForFinished(kLongWait));
        const QString args = QString::fromLocal8Bit(ps.readAllStandardOutput());
        QVERIFY2(args.contains("luxctl") && args.contains("--mqtt-user site7"), qPrintable(args));
        QVERIFY2(!args.contains(QString::fromLatin1(kPassword)), qPrintable(args));
        ::kill(pid_t(publisher.processId()), SIGTERM);
        QVERIFY(publisher.waitForFinished(kLongWait));
        QCOMPARE(publisher.exitCode(), 0);
        QVERIFY2(!publisher.errors().contains(QString::fromLatin1(kPassword)), qPrintable(publisher.errors()));
        QVERIFY2(!publisher.out().contains(QString::fromLatin1(kPassword)), qPrintable(publisher.out()));
    }
    // An unreadable password file is named, its content never.
    const LuxctlRun missing = runLuxctl({ "--settings-dir", m_dir.path(), "--port", "COM1", "publish", "--mqtt",
                                          QStringLiteral("mqtts://localhost:%1/shown").arg(m_tls), "--mqtt-user", "site7",
                                          "--mqtt-password-file", m_dir.filePath("no-such-file"), "--count", "1" });
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.contains("--mqtt-password-file " + m_dir.filePath("no-such-file") + "："), qPrintable(missing.err));
}

void tst_PublishTls::configFile()
{
    // What a service runs: every option in the file, the password in a file of its own.
    const QString config = m_dir.filePath("publish-site7.conf");
    QVERIFY(writeFile(config, QStringLiteral("# a site's publisher\n"
                                             "settings-dir = %1\n"
                                             "port = COM1\n"
                                             "mqtt = mqtts://localhost:%2/configured\n"
                                             "mqtt-ca = %3\n"
                                             "mqtt-user = site7\n"
                                             "mqtt-password-file = %4\n"
                                             "stations = 1\n"
                                             "interval = 50\n"
                                             "retain-state = true\n"
                                             "count = 5\n")
                                  .arg(m_dir.path())
                                  .arg(m_tls)
                                  .arg(m_certificates->path("ca.crt"), m_dir.filePath("password"))
                                  .toUtf8()));
    Subscriber reader(m_plain, { "configured/#" }, QString(), { "-u", "reader", "-P", "reader" });
    QVERIFY(reader.start());
    const LuxctlRun run = runLuxctl({ "publish", "--config", config });
    QCOMPARE(run.status, 0);
    QCOMPARE(run.err, QStringLiteral("luxctl: MQTT：已连接 mqtts://localhost:%1/configured\n").arg(m_tls));
    QTRY_COMPARE_WITH_TIMEOUT(reader.payloads("configured/1/state").size(), 5, kLongWait);
    QTRY_COMPARE_WITH_TIMEOUT(reader.lastPayload("configured/1/availability"), QStringLiteral("offline"), kLongWait);

    // The command line's own options win over the file's.
    const LuxctlRun overridden = runLuxctl({ "publish", "--config", config, "--count", "2" });
    QCOMPARE(overridden.status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(reader.payloads("configured/1/state").size(), 7, kLongWait);
}

// The site changes the broker's password while a publisher runs: once the broker is back, its
// refusal is named (once, not at every retry), the publisher keeps trying, and when the login is
// taken again the readings that waited arrive in order.
void tst_PublishTls::loginRefusedLaterIsNamed()
{
    QTemporaryDir dir;
    const QString passwords = dir.filePath("passwords");
    const auto takePassword = [&](const QString &password) {
        return writeFile(passwords, {}) && runTool("mosquitto_passwd", { "-b", passwords, "site7", password }, dir.path())
            && runTool("mosquitto_passwd", { "-b", passwords, "reader", "reader" }, dir.path());
    };
    QVERIFY(takePassword(QString::fromLatin1(kPassword)));
    const quint16 port = freePort();
    Broker broker(dir.path(), { port },
                  QStringLiteral("listener %1 127.0.0.1\nallow_anonymous false\npassword_file %2\n").arg(port).arg(passwords));
    QVERIFY(broker.start());
    Subscriber reader(port, { "later/#" }, "tst-later", { "-u", "reader", "-P", "reader" });
    QVERIFY(reader.start());

    const int count = 40;
    Publisher publisher;
    publisher.setWorkingDirectory(m_dir.path());
    publisher.start(luxctl(), { "--settings-dir", m_dir.path(), "--port", "COM1", "publish", "--mqtt",
                                QStringLiteral("mqtt://127.0.0.1:%1/later").arg(port), "--mqtt-user", "site7",
                                "--mqtt-password-file", "password", "--interval", "100", "--count", QString::number(count) });
    QTRY_VERIFY_WITH_TIMEOUT(reader.payloads("later/1/state").size() >= 3, kLongWait);

    broker.stop();
    QVERIFY(takePassword(QStringLiteral("changed-on-site")));
    QVERIFY(broker.start());
    const QString refusal = QStringLiteral("luxctl: MQTT: mqtt://127.0.0.1:%1/later refused the connection: Connection Refused: not authorised.; "
                                           "readings wait, and it is tried again\n").arg(port);
    QTRY_VERIFY2_WITH_TIMEOUT(publisher.errors().contains(refusal), qPrintable(publisher.errors()), kLongWait);
    // A second refused retry, said no more.
    QString brokerLog;
    QTRY_VERIFY_WITH_TIMEOUT((brokerLog += QString::fromUtf8(broker.m_process.readAll())).count(QLatin1String("not authorised")) >= 2, kLongWait);
    QCOMPARE(publisher.state(), QProcess::Running);

    broker.stop();
    QVERIFY(takePassword(QString::fromLatin1(kPassword)));
    QVERIFY(broker.start());
    QVERIFY(publisher.waitForFinished(kLongWait));
    QCOMPARE(publisher.exitCode(), 0);
    const QString errors = publisher.errors();
    QCOMPARE(errors.count(refusal), 1);
    QCOMPARE(errors.count(QStringLiteral("luxctl: MQTT: connected to mqtt://127.0.0.1:%1/later\n").arg(port)), 2);
    QVERIFY2(!errors.contains(QString::fromLatin1(kPassword)), qPrintable(errors));
    // At least once: a reading the broker took just before it stopped may come again, in its place.
    const auto times = [&reader] {
        QStringList taken;
        for (const QString &payload : reader.payloads("later/1/state"))
            taken << payload.section(QLatin1Char('"'), 3, 3);
        return taken;
    };
    const auto distinct = [&times] {
        const QStringList taken = times();
        return QSet<QString>(taken.begin(), taken.end()).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(distinct(), count, kLongWait);
    const QStringList arrived = times();
    QVERIFY2(std::is_sorted(arrived.begin(), arrived.end()), qPrintable(arrived.join(' ')));
}

void tst_PublishTls::namesAsBytes_data()
{
    QTest::addColumn<QString>("listener");
    QTest::addColumn<QList<QByteArray>>("files"); // option, the file it is a copy of, the copy's name
    QTest::addColumn<QList<QByteArray>>("arguments");

    QTest::newRow("CA and password file") << "tls"
                                          << QList<QByteArray>{ "--mqtt-ca", "ca.crt", "ca\xE9.crt", "--mqtt-password-file",
                                                                "password", "pass\xFF\xFE" }
                                          << QList<QByteArray>{ "--mqtt-user", "site7" };
    QTest::newRow("mutual TLS") << "mutual"
                                << QList<QByteArray>{ "--mqtt-ca", "ca.crt", "\xE5\xA4\x9C\xE9.crt", "--mqtt-cert", "client.crt",
                                                      "client\xE9.crt", "--mqtt-key", "client.key", "client\xE9.key" }
                                << QList<QByteArray>{};
}

// Each file option reaches the TLS library and the password read by the name's own bytes: the
// broker accepts only what is in those files.
void tst_PublishTls::namesAsBytes()
{
    QFETCH(QString, listener);
    QFETCH(QList<QByteArray>, files);
    QFETCH(QList<QByteArray>, arguments);
    const quint16 port = listener == "tls" ? m_tls : m_mutual;
    const QByteArray dir = QFile::encodeName(m_dir.path());
    QList<QByteArray> copies;
    for (qsizetype i = 0; i + 2 < files.size(); i += 3) {
        QFile original(m_dir.filePath(QString::fromUtf8(files[i + 1])));
        QVERIFY2(original.open(QIODevice::ReadOnly), qPrintable(original.fileName()));
        const QByteArray content = original.readAll();
        const QByteArray copy = dir + '/' + files[i + 2];
        const int fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
        ::close(fd);
        copies << copy;
        arguments << files[i] << copy;
    }
    const auto removeCopies = qScopeGuard([&] {
        for (const QByteArray &copy : std::as_const(copies))
            ::unlink(copy.constData());
    });
    const QString prefix = QStringLiteral("bytes-%1").arg(listener);
    Subscriber reader(m_plain, { prefix + "/#" }, QString(), { "-u", "reader", "-P", "reader" });
    QVERIFY(reader.start());
    Publisher publisher;
    publisher.start("/bin/sh", byteArguments(luxctl(), QList<QByteArray>{ "--settings-dir", dir, "--port", "COM1", "publish", "--mqtt",
                                                                          QStringLiteral("mqtts://localhost:%1/%2").arg(port).arg(prefix).toUtf8(),
                                                                          "--count", "3", "--interval", "50" }
                                                             + arguments));
    QVERIFY(publisher.waitForFinished(kLongWait));
    QCOMPARE(publisher.errors(), QStringLiteral("luxctl: MQTT: connected to mqtts://localhost:%1/%2\n").arg(port).arg(prefix));
    QCOMPARE(publisher.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(reader.payloads(prefix + "/1/state").size(), 3, kLongWait);
}

QTEST_GUILESS_MAIN(tst_PublishTls)
#include "tst_publishtls.moc"
