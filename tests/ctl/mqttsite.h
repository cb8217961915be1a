#pragma once

// A broker site for luxctl publish's tests: mosquitto on loopback with the listeners a test asks
// for, mosquitto_sub reading back what arrives, the publisher as a child process, and a CA with
// certificates made by openssl.
#include "luxctlrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

constexpr int kLongWait = 60000;

inline QString userName()
{
    return QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name);
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs a helper (openssl, mosquitto_passwd) to its end; false with its words in the test's output.
inline bool runTool(const QString &program, const QStringList &arguments, const QString &dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kLongWait) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(' ')), process.readAll().constData());
        return false;
    }
    return true;
}

// A certificate authority and certificates it signed, in dir: ca.crt, NAME.crt and NAME.key.
struct Certificates
{
    explicit Certificates(const QString &dir) : m_dir(dir) {}

    bool makeAuthority()
    {
        return runTool("openssl", { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.crt",
                                    "-days", "2", "-subj", "/CN=luxtool test authority" }, m_dir);
    }
    // A certificate for commonName, with hostName as its subject alternative name when given.
    bool make(const QString &name, const QString &commonName, const QString &hostName = {})
    {
        if (!runTool("openssl", { "req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                                  "-subj", "/CN=" + commonName }, m_dir))
            return false;
        QStringList sign{ "x509", "-req", "-in", name + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                          "-out", name + ".crt", "-days", "2" };
        if (!hostName.isEmpty()) {
            if (!writeFile(QDir(m_dir).filePath(name + ".ext"), "subjectAltName=DNS:" + hostName.toUtf8() + "\n"))
                return false;
            sign << "-extfile" << name + ".ext";
        }
        return runTool("openssl", sign, m_dir);
    }
    QString path(const QString &file) const { return QDir(m_dir).filePath(file); }

    QString m_dir;
};

// mosquitto on 127.0.0.1 with the configuration given (listeners and their settings), keeping
// its sessions in dir across a restart. Every listener's port is probed before start() returns.
struct Broker
{
    Broker(const QString &dir, const QList<quint16> &ports, const QString &listeners) : m_dir(dir), m_ports(ports)
    {
        // Run as root, mosquitto would become the user "mosquitto", who cannot write dir.
        writeFile(QDir(dir).filePath("mosquitto.conf"),
                  QStringLiteral("persistence true\npersistence_location %1/\nuser %2\n%3").arg(dir, userName(), listeners).toUtf8());
    }
    // One plain listener that anyone may use.
    Broker(const QString &dir, quint16 port)
        : Broker(dir, { port }, QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(port))
    {
    }
    ~Broker() { stop(); }

    bool start()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mosquitto"), { QStringLiteral("-c"), QDir(m_dir).filePath("mosquitto.conf") });
        if (!m_process.waitForStarted())
            return false;
        for (const quint16 port : std::as_const(m_ports)) {
            const bool listening = QTest::qWaitFor([this, port] {
                if (m_process.state() != QProcess::Running)
                    return true;
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(1000);
            }, kLongWait);
            if (!listening || m_process.state() != QProcess::Running) {
                qWarning("mosquitto: %s", m_process.readAll().constData());
                return false;
            }
        }
        return true;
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
    QList<quint16> m_ports;
    QProcess m_process;
};

// mosquitto_sub at QoS 1 (a persistent session when given a client id): what it received, by
// topic and payload. `more` adds the connection's own options (TLS, a login).
struct Subscriber
{
    explicit Subscriber(quint16 port, const QStringList &topics = { "luxtool/#", "homeassistant/#" }, const QString &id = "tst-publish",
                        const QStringList &more = {})
        : m_port(port), m_topics(topics), m_id(id), m_more(more)
    {
    }
    ~Subscriber() { stop(); }

    bool start()
    {
        QStringList arguments{ "-oL", "mosquitto_sub", "-h", "127.0.0.1", "-p", QString::number(m_port), "-q", "1", "-v", "-d" };
        if (!m_id.isEmpty())
            arguments << "-c" << "-i" << m_id;
        for (const QString &topic : std::as_const(m_topics))
            arguments << "-t" << topic;
        // Line-buffered: its debug lines (the SUBACK) would otherwise wait in a pipe's buffer.
        m_process.start(QStringLiteral("stdbuf"), arguments + m_more);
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
    // Whether the broker sent a message on topic as a retained one ("r1" in the debug line).
    bool receivedRetained(const QString &topic)
    {
        const QRegularExpression retained(
            QStringLiteral("received PUBLISH \\(d\\d, q\\d, r1, m\\d+, '%1'").arg(QRegularExpression::escape(topic)));
        return retained.match(output()).hasMatch();
    }

    quint16 m_port;
    QStringList m_topics;
    QString m_id;
    QStringList m_more;
    QProcess m_process;
    QString m_output;
};

// Its messages in English, which the tests compare.
struct Publisher : QProcess
{
    Publisher() { setProcessEnvironment(englishLocale()); }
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
    const QString &out()
    {
        m_out += QString::fromUtf8(readAllStandardOutput());
        return m_out;
    }
    QString m_errors;
    QString m_out;
};

inline bool haveMosquitto()
{
    qputenv("PATH", qgetenv("PATH") + ":/usr/sbin");
    return !QStandardPaths::findExecutable(QStringLiteral("mosquitto")).isEmpty();
}
