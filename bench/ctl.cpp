// luxctl as a script or a service runs it, each figure next to a peer in the same run: a one-shot
// read beside mbpoll's, the 50 ms watch's CPU beside the window's loop, and publishing beside
// libmosquitto alone on the same local broker, on its plain and its TLS listener. Prints one
// table and, last, the read ratio luxctl / mbpoll.
#include "benchsupport.h"
#include "consolefixture.h"
#include "ctl/ctloutput.h"
#include "ctl/mqttpublisher.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

BenchTable table;

QString luxctl()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/luxctl");
}

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double millis(const timeval &t)
{
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

// Waits while the event loop runs, looking at the condition every millisecond too: it may turn
// true on another thread, or in another process, which wakes no event loop.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QTimer look(QCoreApplication::instance());
    look.start(1);
    return spinUntil(done, timeoutMs);
}

// One run of a program to its exit: wall time from the spawn to the reaped exit, the child's own
// CPU (user + system, from wait4), its exit code (-1 when killed), what it wrote.
struct ChildRun
{
    double wallMs = 0;
    double cpuMs = 0;
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Spawned directly rather than through QProcess, so the figure holds no event-loop wake-up and
// the child's CPU comes from the kernel's own account of it.
ChildRun runChild(const QStringList &args, const QString &dir, int timeoutMs)
{
    ChildRun run;
    const QByteArray outPath = QFile::encodeName(dir + QStringLiteral("/child.out"));
    const QByteArray errPath = QFile::encodeName(dir + QStringLiteral("/child.err"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<QByteArray> words;
    for (const QString &arg : args)
        words.push_back(QFile::encodeName(arg));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = std::strerror(spawned);
        return run;
    }
    // A child that hangs is killed at the timeout rather than stalling the whole run.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd exited{ pidfd, POLLIN, 0 };
        if (::poll(&exited, 1, timeoutMs) == 0)
            ::kill(pid, SIGKILL);
        ::close(pidfd);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.wallMs = double(clock.nsecsElapsed()) / 1e6;
    run.cpuMs = millis(usage.ru_utime) + millis(usage.ru_stime);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile out(QFile::decodeName(outPath));
    if (out.open(QIODevice::ReadOnly))
        run.out = out.readAll();
    QFile err(QFile::decodeName(errPath));
    if (err.open(QIODevice::ReadOnly))
        run.err = err.readAll();
    return run;
}

void complain(const char *what, const ChildRun &run)
{
    std::fprintf(stderr, "%s: exit %d: %s%s\n", what, run.status, run.err.trimmed().constData(),
                 run.out.left(200).trimmed().constData());
}

QString ratio(double a, double b)
{
    return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
}

QString pty(const Simulator &sensor)
{
    return QFileInfo(sensor.link).symLinkTarget();
}

// --- one-shot read, start to exit -------------------------------------------------------------

struct Reads
{
    std::vector<double> ctl, poller;
};

// luxctl --json read and mbpoll -1 reading the same registers 0-2 of the same sensor, taking turns
// so both meet the same machine; the first two of each are a warm-up.
Reads oneShotReads(const QString &dir, int port, const QStringList &simOptions, int count)
{
    const auto sensor = requireSimulator(dir, port, simOptions);
    const QString device = pty(*sensor);
    const QStringList ctl{ luxctl(), "--settings-dir", dir, "--device", device, "--json", "read" };
    // mbpoll counts references from 1: reference 1, 3 values is registers 0-2 (01 03 00 00 00 03).
    const QStringList poller{ "mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-a", "1", "-r", "1", "-c", "3", "-1", device };
    Reads reads;
    for (int i = -2; i < count; ++i) {
        const ChildRun a = runChild(ctl, dir, 10000);
        if (a.status == 0 && a.out.contains("\"lux\":500,") && a.out.count('\n') == 1) {
            if (i >= 0)
                reads.ctl.push_back(a.wallMs);
        } else {
            complain("luxctl read", a);
        }
        const ChildRun b = runChild(poller, dir, 10000);
        if (b.status == 0 && b.out.contains("[1]: \t500") && b.out.contains("[3]: \t6000")) {
            if (i >= 0)
                reads.poller.push_back(b.wallMs);
        } else {
            complain("mbpoll", b);
        }
    }
    return reads;
}

double readRows(const QString &dir)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty()) {
        table.add("luxctl read next to mbpoll", "mbpoll not installed (bench/run installs it)");
        return 0;
    }
    const Reads fast = oneShotReads(dir, 1, { "--steady" }, 20);
    const double ctl = percentile(fast.ctl, 50);
    const double poller = percentile(fast.poller, 50);
    table.add(QStringLiteral("one-shot read, start to exit, pty, median of %1 / %2: luxctl --json read / mbpoll -1")
                  .arg(fast.ctl.size())
                  .arg(fast.poller.size()),
              ms(ctl) + " / " + ms(poller) + " (ratio " + ratio(ctl, poller) + ", goal <= 1.5)");

    std::vector<double> version;
    for (int i = -2; i < 20; ++i) {
        const ChildRun run = runChild({ luxctl(), "--version" }, dir, 10000);
        if (run.status == 0 && i >= 0)
            version.push_back(run.wallMs);
    }
    table.add("luxctl --version, start to exit, median of 20 (what a read pays before the port)", ms(percentile(version, 50)));

    const Reads line = oneShotReads(dir, 2, { "--steady", "--baud", "9600" }, 20);
    const double limit = (8 + 11) * 10 * 1000.0 / 9600;
    table.add(QStringLiteral("one-shot read at 9600 baud line time (limit %1), median of 20: luxctl / mbpoll").arg(ms(limit)),
              ms(percentile(line.ctl, 50)) + " / " + ms(percentile(line.poller, 50)) + " (ratio "
                  + ratio(percentile(line.ctl, 50), percentile(line.poller, 50)) + ")");
    return poller > 0 ? ctl / poller : 0;
}

// --- the 50 ms loop's CPU ---------------------------------------------------------------------

// The window's 50 ms loop on the real serial facility, offscreen: its CPU per exchange.
double windowLoopCpuPerExchange(const QString &dir, int port, int ticks, bool shown)
{
    const auto sensor = requireSimulator(dir, port, { "--steady" });
    RealConsole console(dir, port);
    if (shown)
        console.window.show();
    const ConsoleUi &w = console.ui;
    int ended = 0;
    int answered = 0;
    QObject::connect(&console.master, &lux::ModbusMaster::exchangeEnded, &console.window, [&](const lux::Exchange &e) {
        ++ended;
        answered += e.outcome == lux::Outcome::Answered;
    });
    w.txtTimerSet->setText("50");
    spinUntil([] { return false; }, 200); // the port opened and settled
    const double before = cpuSeconds();
    w.cmdOneM->click();
    spinUntil([&] { return ended >= ticks; }, ticks * 50 * 3);
    const double cpu = cpuSeconds() - before;
    w.cmdStopOnce->click();
    spinUntil([] { return false; }, 200); // the last reply
    if (answered < ticks)
        std::fprintf(stderr, "the window's loop: %d of %d answered\n", answered, ticks);
    return ended > 0 ? cpu * 1e3 / ended : 0;
}

void watchRows(const QString &dir)
{
    const auto sensor = requireSimulator(dir, 3, { "--steady" });
    const auto watch = [&](int count) {
        const ChildRun run = runChild({ luxctl(), "--settings-dir", dir, "--device", pty(*sensor), "watch", "--interval",
                                        "50", "--count", QString::number(count) },
                                      dir, count * 50 * 4 + 10000);
        if (run.status != 0 || run.out.count(" answered ") != count)
            complain("luxctl watch", run);
        return run;
    };
    // The difference of a long and a short run is the loop's own cost: start-up and exit cancel.
    constexpr int shortRun = 50;
    constexpr int longRun = 250;
    std::vector<double> marginal, whole, window;
    // Taking turns with the window's loop, so both meet the same machine.
    for (int i = 0; i < 3; ++i) {
        const ChildRun a = watch(shortRun);
        const ChildRun b = watch(longRun);
        marginal.push_back((b.cpuMs - a.cpuMs) / (longRun - shortRun));
        whole.push_back(b.cpuMs / longRun);
        window.push_back(windowLoopCpuPerExchange(dir, 4, longRun, false));
        std::fprintf(stderr, "  watch: %d exchanges %.1f ms CPU, %d exchanges %.1f ms CPU; the window's loop %.3f ms an exchange\n",
                     shortRun, a.cpuMs, longRun, b.cpuMs, window.back());
    }
    const double shown = windowLoopCpuPerExchange(dir, 4, longRun, true);
    table.add(QStringLiteral("watch --interval 50, CPU per exchange, median of 3: luxctl (%1-run minus %2-run) / the window's loop, offscreen, window not shown")
                  .arg(longRun)
                  .arg(shortRun),
              ms(percentile(marginal, 50)) + " / " + ms(percentile(window, 50)) + " (ratio "
                  + ratio(percentile(marginal, 50), percentile(window, 50)) + ")");
    table.add(QStringLiteral("the window's loop, offscreen, window shown (painted), %1 exchanges, once: CPU per exchange").arg(longRun), ms(shown));
    table.add(QStringLiteral("luxctl watch, %1 exchanges, start to exit: CPU per exchange, median of 3").arg(longRun), ms(percentile(whole, 50)));
}

// --- publishing -------------------------------------------------------------------------------

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// A self-signed certificate for localhost in dir (server.crt, server.key), its own authority.
bool makeServerCertificate(const QString &dir)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                                               "server.crt", "-days", "2", "-subj", "/CN=localhost", "-addext",
                                               "subjectAltName=DNS:localhost" });
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// mosquitto on 127.0.0.1:port with its stock limits, and on tlsPort with TLS when given (the
// certificate of makeServerCertificate), started here and stopped with this.
struct Broker
{
    Broker(const QString &dir, quint16 port, quint16 tlsPort = 0) : port(port), tlsPort(tlsPort)
    {
        const QString config = dir + QStringLiteral("/mosquitto.conf");
        QFile file(config);
        if (file.open(QIODevice::WriteOnly)) {
            // As root, mosquitto would otherwise become the user "mosquitto".
            file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\nuser %2\n")
                           .arg(port)
                           .arg(QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name))
                           .toUtf8());
            if (tlsPort)
                file.write(QStringLiteral("listener %1 127.0.0.1\ncertfile %2/server.crt\nkeyfile %2/server.key\n").arg(tlsPort).arg(dir).toUtf8());
        }
        file.close();
        process.setStandardOutputFile(dir + QStringLiteral("/mosquitto.log"));
        process.setStandardErrorFile(dir + QStringLiteral("/mosquitto.log"), QIODevice::Append);
        process.start(QStringLiteral("mosquitto"), { QStringLiteral("-c"), config });
        const auto listening = [this](quint16 listener) {
            return waitFor([this, listener] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, listener);
                return process.state() != QProcess::Running || probe.waitForConnected(1000);
            }, 30000);
        };
        up = process.waitForStarted() && listening(port) && (!tlsPort || listening(tlsPort)) && process.state() == QProcess::Running;
    }
    ~Broker()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    quint16 port;
    quint16 tlsPort;
    QProcess process;
    bool up = false;
};

// What a subscriber on the broker receives, each message timestamped on arrival on libmosquitto's
// own thread.
class Subscriber
{
public:
    struct Arrival
    {
        QByteArray topic;
        QByteArray payload;
        qint64 wallUs;
        qint64 steadyNs;
    };

    explicit Subscriber(quint16 port)
    {
        m_client = mosquitto_new("luxctlbench-sub", true, this);
        mosquitto_connect_callback_set(m_client, [](mosquitto *client, void *, int code) {
            if (code == 0)
                mosquitto_subscribe(client, nullptr, "+/1/state", 1);
        });
        mosquitto_subscribe_callback_set(m_client, [](mosquitto *, void *self, int, int, const int *) {
            static_cast<Subscriber *>(self)->m_subscribed = true;
        });
        mosquitto_message_callback_set(m_client, [](mosquitto *, void *self, const mosquitto_message *message) {
            const qint64 steady = steadyNs();
            timespec wall{};
            ::clock_gettime(CLOCK_REALTIME, &wall);
            auto *subscriber = static_cast<Subscriber *>(self);
            const QByteArray topic(message->topic);
            const std::lock_guard lock(subscriber->m_mutex);
            subscriber->m_arrivals[topic.left(topic.indexOf('/') + 1)].push_back(
                Arrival{ topic, QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                         qint64(wall.tv_sec) * 1000000 + wall.tv_nsec / 1000, steady });
        });
        mosquitto_loop_start(m_client);
        mosquitto_connect_async(m_client, "127.0.0.1", port, 10);
    }
    ~Subscriber()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }
    bool waitSubscribed() const
    {
        return waitFor([this] { return m_subscribed.load(); }, 10000);
    }
    // The arrivals so far under a topic's first level ("luxtool/").
    std::vector<Arrival> arrivals(const QByteArray &root)
    {
        const std::lock_guard lock(m_mutex);
        return m_arrivals[root];
    }
    // Looked at every millisecond while the subscriber's thread takes messages: a look-up, no scan.
    qsizetype count(const QByteArray &root)
    {
        const std::lock_guard lock(m_mutex);
        return qsizetype(m_arrivals[root].size());
    }

private:
    mosquitto *m_client = nullptr;
    std::atomic<bool> m_subscribed = false;
    std::mutex m_mutex;
    std::map<QByteArray, std::vector<Arrival>> m_arrivals; // by the topic's first level
};

// The JSON object luxctl publishes for an answered read, numbered by an extra "seq" field so the
// subscriber can tell order and loss.
QByteArray readingPayload(qint64 seq)
{
    lux::Exchange exchange;
    exchange.id = quint64(seq + 1);
    exchange.kind = lux::RequestKind::Measurement;
    exchange.station = 1;
    exchange.request = QByteArray::fromHex("01030000000305CB");
    exchange.reply = QByteArray::fromHex("01030601F4092917704D31");
    exchange.sentAt = QDateTime::currentDateTimeUtc();
    exchange.endedAt = exchange.sentAt.addMSecs(4);
    exchange.responseMs = 4;
    exchange.outcome = lux::Outcome::Answered;
    exchange.function = 0x03;
    exchange.registers = { 500, 2345, 6000 };
    QByteArray payload = lux::ctl::jsonLine(exchange);
    payload.chop(1);
    payload.insert(1, "\"seq\":" + QByteArray::number(seq) + ',');
    return payload;
}

qint64 seqOf(const QByteArray &payload)
{
    const qsizetype at = payload.indexOf("\"seq\":");
    return at < 0 ? -1 : payload.mid(at + 6, payload.indexOf(',', at) - at - 6).toLongLong();
}

// A publisher under test: luxctl's own, or libmosquitto alone as the peer.
struct Sender
{
    virtual ~Sender() = default;
    virtual bool connected() const = 0;
    virtual void send(const QByteArray &payload) = 0;
    // Readings the broker acknowledged so far.
    virtual qint64 acknowledged() const = 0;
    virtual QByteArray prefix() const = 0;
};

// With a CA file: TLS to localhost, the certificate and host name checked.
struct LuxctlSender final : Sender
{
    explicit LuxctlSender(quint16 port, const QString &topicPrefix = QStringLiteral("luxctl"), const QString &caFile = {})
        : root(topicPrefix.toUtf8() + '/')
    {
        lux::ctl::BrokerAddress broker;
        broker.host = caFile.isEmpty() ? QStringLiteral("127.0.0.1") : QStringLiteral("localhost");
        broker.port = port;
        broker.tls = !caFile.isEmpty();
        broker.prefix = topicPrefix;
        lux::ctl::BrokerCredentials credentials;
        credentials.caFile = caFile;
        publisher = std::make_unique<lux::ctl::MqttPublisher>(broker, credentials);
        QString error;
        if (!publisher->start(&error))
            std::fprintf(stderr, "MqttPublisher: %s\n", qPrintable(error));
    }
    bool connected() const override { return publisher->isConnected(); }
    void send(const QByteArray &payload) override { publisher->publish(QStringLiteral("1/state"), payload); }
    qint64 acknowledged() const override { return publisher->delivered(); }
    QByteArray prefix() const override { return root; }
    QByteArray root;
    std::unique_ptr<lux::ctl::MqttPublisher> publisher;
};

// libmosquitto alone; with a CA file, its own TLS to localhost, the certificate checked.
struct PlainSender final : Sender
{
    explicit PlainSender(quint16 port, const QByteArray &topicPrefix = "plain", const QString &caFile = {})
        : root(topicPrefix + '/'), topic(topicPrefix + "/1/state")
    {
        client = mosquitto_new("luxctlbench-" + topicPrefix, true, this);
        if (!caFile.isEmpty())
            mosquitto_tls_set(client, QFile::encodeName(caFile).constData(), nullptr, nullptr, nullptr, nullptr);
        mosquitto_connect_callback_set(client, [](mosquitto *, void *self, int code) {
            static_cast<PlainSender *>(self)->up = code == 0;
        });
        mosquitto_publish_callback_set(client, [](mosquitto *, void *self, int) {
            ++static_cast<PlainSender *>(self)->acks;
        });
        mosquitto_loop_start(client);
        mosquitto_connect_async(client, caFile.isEmpty() ? "127.0.0.1" : "localhost", port, 10);
    }
    ~PlainSender() override
    {
        mosquitto_disconnect(client);
        mosquitto_loop_stop(client, false);
        mosquitto_destroy(client);
    }
    bool connected() const override { return up; }
    void send(const QByteArray &payload) override
    {
        mosquitto_publish(client, nullptr, topic.constData(), int(payload.size()), payload.constData(), 1, false);
    }
    qint64 acknowledged() const override { return acks; }
    QByteArray prefix() const override { return root; }
    QByteArray root;
    QByteArray topic;
    mosquitto *client = nullptr;
    std::atomic<bool> up = false;
    std::atomic<qint64> acks = 0;
};

struct Delivery
{
    qint64 offered = 0;
    qsizetype received = 0;
    bool inOrder = true;
    double perSecond = 0;      // received, from the first handed over to the last received
    qint64 acked = 0;          // acknowledged by the broker
    double ackedPerSecond = 0; // the same, over the same start, once all were
    std::vector<double> latencyMs;
    bool whole() const { return inOrder && received == offered; }
};

// Whether every reading 0..n-1 arrived once, in order.
bool completeInOrder(const std::vector<Subscriber::Arrival> &arrivals, qint64 n)
{
    if (qint64(arrivals.size()) != n)
        return false;
    for (qint64 i = 0; i < n; ++i)
        if (seqOf(arrivals[std::size_t(i)].payload) != i)
            return false;
    return true;
}

// n readings handed over at `rate` a second, paced by a 1 ms timer (rate 0: all at once), until
// the subscriber has them all or none came for two seconds: each one's time from being handed
// over to its arrival at the subscriber.
Delivery deliver(Sender &sender, Subscriber &subscriber, qint64 n, int rate)
{
    Delivery result;
    result.offered = n;
    const QByteArray prefix = sender.prefix();
    const qsizetype already = subscriber.count(prefix);
    const qint64 ackedBefore = sender.acknowledged();
    std::vector<QByteArray> payloads;
    for (qint64 i = 0; i < n; ++i)
        payloads.push_back(readingPayload(i));
    std::vector<qint64> handedAt(std::size_t(n), 0);
    qint64 sent = 0;
    qint64 ackedAt = 0;
    const qint64 start = steadyNs();
    const auto handOver = [&] {
        const qint64 due = rate > 0 ? std::min(n, (steadyNs() - start) * rate / 1000000000 + 1) : n;
        for (; sent < due; ++sent) {
            handedAt[std::size_t(sent)] = steadyNs();
            sender.send(payloads[std::size_t(sent)]);
        }
    };
    QTimer pace(QCoreApplication::instance());
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, &pace, handOver);
    handOver();
    pace.start(1);
    qsizetype seen = 0;
    qint64 lastChange = steadyNs();
    waitFor([&] {
        if (ackedAt == 0 && sender.acknowledged() - ackedBefore >= n)
            ackedAt = steadyNs();
        const qsizetype now = subscriber.count(prefix) - already;
        if (now != seen) {
            seen = now;
            lastChange = steadyNs();
        }
        return (now >= n && ackedAt != 0) || (sent == n && steadyNs() - lastChange > 2000000000);
    }, int(n * 1000 / std::max(rate, 1000)) + 120000);
    pace.stop();
    std::vector<Subscriber::Arrival> arrivals = subscriber.arrivals(prefix);
    arrivals.erase(arrivals.begin(), arrivals.begin() + already);
    result.received = qsizetype(arrivals.size());
    result.inOrder = completeInOrder(arrivals, n);
    if (!arrivals.empty())
        result.perSecond = double(arrivals.size()) * 1e9 / double(arrivals.back().steadyNs - start);
    result.acked = sender.acknowledged() - ackedBefore;
    if (ackedAt != 0)
        result.ackedPerSecond = double(n) * 1e9 / double(ackedAt - start);
    for (const Subscriber::Arrival &arrival : arrivals) {
        const qint64 seq = seqOf(arrival.payload);
        if (seq >= 0 && seq < n)
            result.latencyMs.push_back(double(arrival.steadyNs - handedAt[std::size_t(seq)]) / 1e6);
    }
    return result;
}

QString deliveryText(const Delivery &d)
{
    return QStringLiteral("%1 of %2%3, %4/s").arg(d.received).arg(d.offered)
        .arg(d.whole() ? QStringLiteral(" in order") : d.inOrder ? QString() : QStringLiteral(" (not whole in order)"))
        .arg(d.perSecond, 0, 'f', 0);
}

QString latencyText(std::vector<double> latency)
{
    return ms(percentile(latency, 50)) + " / " + ms(percentile(latency, 99)) + " / " + ms(percentile(latency, 100));
}

// A backlog's account: what the broker acknowledged and how fast, what the subscriber received.
// Readings the broker acknowledged and the subscriber never received were dropped by the broker's
// queue for that subscriber (mosquitto's max_queued_messages, 1000 by default).
QString backlogText(const Delivery &d)
{
    return QStringLiteral("%1 of %2 acknowledged, %3/s; %4").arg(d.acked).arg(d.offered).arg(d.ackedPerSecond, 0, 'f', 0).arg(deliveryText(d))
        + (d.acked == d.offered && d.received < d.offered ? QStringLiteral(" (the rest dropped by the broker's queue for the subscriber)") : QString());
}

void luxctlPublishRows(const QString &dir, quint16 port, Subscriber &subscriber)
{
    constexpr int count = 200;
    const auto sensor = requireSimulator(dir, 5, { "--steady" });
    const ChildRun run = runChild({ luxctl(), "--settings-dir", dir, "--device", pty(*sensor), "publish", "--mqtt",
                                    QStringLiteral("mqtt://127.0.0.1:%1").arg(port), "--interval", "50", "--count",
                                    QString::number(count) },
                                  dir, count * 50 * 4 + 20000);
    if (run.status != 0)
        complain("luxctl publish", run);
    waitFor([&] { return subscriber.count("luxtool/") >= count; }, 10000);
    const std::vector<Subscriber::Arrival> arrivals = subscriber.arrivals("luxtool/");
    std::vector<double> latency;
    bool inOrder = qsizetype(arrivals.size()) == count;
    qint64 previous = 0;
    for (const Subscriber::Arrival &arrival : arrivals) {
        const qsizetype at = arrival.payload.indexOf("\"time\":\"");
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(arrival.payload.mid(at + 8, 29)), Qt::ISODateWithMs);
        const qint64 taken = time.toMSecsSinceEpoch();
        inOrder = inOrder && at >= 0 && time.isValid() && taken > previous;
        previous = taken;
        latency.push_back(double(arrival.wallUs) / 1e3 - double(taken));
    }
    const double span = arrivals.size() > 1 ? double(arrivals.back().steadyNs - arrivals.front().steadyNs) / 1e9 : 0;
    table.add(QStringLiteral("luxctl publish --interval 50 --count %1, fast sensor, one station: received, readings/s").arg(count),
              QStringLiteral("%1 of %2%3, %4/s (one reading a round: the 50 ms interval floor bounds it at 20/s)")
                  .arg(arrivals.size())
                  .arg(count)
                  .arg(inOrder ? QStringLiteral(" in order") : QStringLiteral(" (not whole in order)"))
                  .arg(span > 0 ? double(arrivals.size() - 1) / span : 0, 0, 'f', 1));
    table.add("luxctl publish: the reading's \"time\" to the subscriber (ms resolution, up to 1 ms high): p50 / p99 / max",
              latencyText(latency) + " (goal p99 < 5 ms)");
}

// Past the poll: luxctl's publisher fed directly, beside libmosquitto alone, on the same broker
// with the same payloads at QoS 1, at rising rates (two seconds each) while nothing is lost.
void publisherRows(quint16 port, Subscriber &subscriber)
{
    LuxctlSender own(port);
    PlainSender plain(port);
    waitFor([&] { return own.connected() && plain.connected(); }, 10000);
    int ownBest = 0;
    int plainBest = 0;
    bool ownWhole = true;
    bool plainWhole = true;
    for (const int rate : { 1000, 2000, 5000, 10000, 20000 }) {
        const Delivery a = deliver(own, subscriber, rate * 2, rate);
        const Delivery b = deliver(plain, subscriber, rate * 2, rate);
        // Sustained: all of them, in order, and no further behind than a tenth.
        ownWhole = ownWhole && a.whole() && a.perSecond >= 0.9 * rate;
        plainWhole = plainWhole && b.whole() && b.perSecond >= 0.9 * rate;
        ownBest = ownWhole ? rate : ownBest;
        plainBest = plainWhole ? rate : plainBest;
        table.add(QStringLiteral("%1 readings offered at %2/s: received, rate; luxctl's publisher / libmosquitto alone").arg(rate * 2).arg(rate),
                  deliveryText(a) + " / " + deliveryText(b));
        table.add(QStringLiteral("  the same, handed over to received, p50 / p99 / max: luxctl's publisher / libmosquitto alone"),
                  latencyText(a.latencyMs) + " / " + latencyText(b.latencyMs));
        if (!ownWhole && !plainWhole)
            break;
    }
    table.add("highest offered rate delivered whole, in order, at 90 % of it or more: luxctl's publisher / libmosquitto alone (goal >= 1000/s)",
              QStringLiteral("%1/s / %2/s").arg(ownBest).arg(plainBest));

    // A backlog handed over at once, as after the broker was away.
    constexpr qint64 backlog = 20000;
    const Delivery a = deliver(own, subscriber, backlog, 0);
    const Delivery b = deliver(plain, subscriber, backlog, 0);
    table.add(QStringLiteral("a backlog of %1 at once (the broker back after an outage): luxctl's publisher").arg(backlog), backlogText(a));
    table.add(QStringLiteral("  the same, libmosquitto alone"), backlogText(b));
}

// The same publisher on the broker's plain listener and on its TLS listener, beside libmosquitto
// alone on the TLS listener, taking turns at each rate: readings a second and the time from being
// handed over to arriving at the subscriber (which reads on the plain listener).
void tlsRows(quint16 port, quint16 tlsPort, const QString &caFile, Subscriber &subscriber)
{
    LuxctlSender plain(port, QStringLiteral("luxplain"));
    LuxctlSender tls(tlsPort, QStringLiteral("luxtls"), caFile);
    PlainSender peer(tlsPort, "mosqtls", caFile);
    if (!waitFor([&] { return plain.connected() && tls.connected() && peer.connected(); }, 10000)) {
        table.add("TLS", QStringLiteral("no connection through the TLS listener (luxctl's publisher %1, libmosquitto alone %2)")
                             .arg(tls.connected() ? "connected" : "not connected", peer.connected() ? "connected" : "not connected"));
        return;
    }
    for (const int rate : { 1000, 5000 }) {
        const Delivery a = deliver(plain, subscriber, rate * 2, rate);
        const Delivery b = deliver(tls, subscriber, rate * 2, rate);
        const Delivery c = deliver(peer, subscriber, rate * 2, rate);
        table.add(QStringLiteral("TLS: %1 readings offered at %2/s: received, rate; luxctl's publisher plain; luxctl's publisher TLS; libmosquitto alone TLS")
                      .arg(rate * 2).arg(rate),
                  deliveryText(a) + "; " + deliveryText(b) + "; " + deliveryText(c));
        table.add(QStringLiteral("  the same, handed over to received, p50 / p99 / max: plain; TLS; libmosquitto alone TLS"),
                  latencyText(a.latencyMs) + "; " + latencyText(b.latencyMs) + "; " + latencyText(c.latencyMs));
    }
    // As fast as each goes: a backlog handed over at once, acknowledged by the broker.
    constexpr qint64 backlog = 20000;
    const Delivery a = deliver(plain, subscriber, backlog, 0);
    const Delivery b = deliver(tls, subscriber, backlog, 0);
    const Delivery c = deliver(peer, subscriber, backlog, 0);
    table.add(QStringLiteral("TLS: a backlog of %1 at once, acknowledged readings/s: luxctl's publisher plain / TLS / libmosquitto alone TLS").arg(backlog),
              QStringLiteral("%1/s / %2/s / %3/s (TLS / plain %4, libmosquitto alone TLS / luxctl's TLS %5)")
                  .arg(a.ackedPerSecond, 0, 'f', 0)
                  .arg(b.ackedPerSecond, 0, 'f', 0)
                  .arg(c.ackedPerSecond, 0, 'f', 0)
                  .arg(ratio(b.ackedPerSecond, a.ackedPerSecond), ratio(c.ackedPerSecond, b.ackedPerSecond)));
}

void publishRows(const QString &dir)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mosquitto"), { "/usr/sbin", "/usr/bin" }).isEmpty()) {
        table.add("publish", "mosquitto not installed (bench/run installs it)");
        return;
    }
    const bool certificate = makeServerCertificate(dir);
    if (!certificate)
        table.add("TLS", "openssl could not make the broker's certificate: no TLS rows");
    const quint16 port = freePort();
    quint16 tlsPort = 0;
    while (certificate && (tlsPort == 0 || tlsPort == port))
        tlsPort = freePort();
    const Broker broker(dir, port, tlsPort);
    if (!broker.up) {
        table.add("publish", "the local mosquitto did not start");
        return;
    }
    mosquitto_lib_init();
    Subscriber subscriber(broker.port);
    if (!subscriber.waitSubscribed()) {
        table.add("publish", "the subscriber did not subscribe");
        return;
    }
    luxctlPublishRows(dir, broker.port, subscriber);
    publisherRows(broker.port, subscriber);
    if (broker.tlsPort)
        tlsRows(broker.port, broker.tlsPort, dir + QStringLiteral("/server.crt"), subscriber);
}

} // namespace

// --- through a gateway ------------------------------------------------------------------------

// Response times ("ms") of a luxctl --json watch, one per exchange.
std::vector<double> watchedResponseMs(const QStringList &connection, const QString &dir, int count)
{
    const ChildRun run = runChild(QStringList{ luxctl(), "--settings-dir", dir } + connection
                                      + QStringList{ "--json", "watch", "--interval", "50", "--count", QString::number(count) },
                                  dir, 60000);
    std::vector<double> times;
    for (const QByteArray &line : run.out.split('\n')) {
        static const QByteArray answered = "\"outcome\":\"answered\",\"ms\":";
        const qsizetype at = line.indexOf(answered);
        if (at >= 0)
            times.push_back(line.mid(at + answered.size()).split(',').first().toDouble());
    }
    if (times.size() != std::size_t(count))
        complain("luxctl watch", run);
    return times;
}

// Waits until something accepts connections on 127.0.0.1:port; a probe that connects is closed at once.
bool listening(quint16 port, QProcess &server)
{
    return waitFor([&] {
        if (server.state() != QProcess::Running)
            return true;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    }, 10000) && server.state() == QProcess::Running;
}

void gatewayRows(const QString &dir)
{
    // RTU over TCP: socat in front of the simulator's terminal, one connection for the whole watch,
    // next to the same simulator's terminal opened directly.
    {
        const auto sensor = requireSimulator(dir, 3, { "--steady" });
        const QString device = pty(*sensor);
        const std::vector<double> onPty = watchedResponseMs({ "--device", device }, dir, 100);
        const quint16 port = freePort();
        QProcess socat;
        socat.start("socat", { "-d", "-d", QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                               QStringLiteral("FILE:%1,raw,echo=0").arg(device) });
        QByteArray said;
        const bool up = socat.waitForStarted()
            && waitFor([&] { return (said += socat.readAllStandardError()).contains("listening on") || socat.state() != QProcess::Running; }, 10000);
        const std::vector<double> overTcp = up ? watchedResponseMs({ "--rtu-tcp", QStringLiteral("127.0.0.1:%1").arg(port) }, dir, 100)
                                               : std::vector<double>{};
        socat.kill();
        socat.waitForFinished();
        table.add("RTU over TCP (socat in front of luxsim's pty) / the pty itself: response time of a watch at 50 ms, median / p99 of 100",
                  ms(percentile(overTcp, 50)) + " / " + ms(percentile(overTcp, 99)) + "  vs  " + ms(percentile(onPty, 50)) + " / "
                      + ms(percentile(onPty, 99)));
    }
    // Modbus TCP: luxctl and mbpoll (a libmodbus client) reading registers 0-2 of a libmodbus TCP
    // server, start to exit, taking turns.
    const QString slave = QCoreApplication::applicationDirPath() + QStringLiteral("/modbusslave");
    if (!QFileInfo::exists(slave) || QStandardPaths::findExecutable(QStringLiteral("mbpoll")).isEmpty()) {
        table.add("Modbus TCP read next to a libmodbus client", "modbusslave or mbpoll missing (bench/run builds and installs them)");
        return;
    }
    const quint16 port = freePort();
    QProcess server;
    server.start(slave, { "tcp", QString::number(port) });
    if (!server.waitForStarted() || !listening(port, server)) {
        table.add("Modbus TCP read next to a libmodbus client", "the libmodbus server did not start");
        return;
    }
    const QStringList ctl{ luxctl(), "--modbus-tcp", QStringLiteral("127.0.0.1:%1").arg(port), "--json", "read" };
    const QStringList poller{ "mbpoll", "-m", "tcp", "-p", QString::number(port), "-a", "1", "-r", "1", "-c", "3", "-1", "127.0.0.1" };
    std::vector<double> a, b;
    for (int i = -2; i < 20; ++i) {
        const ChildRun x = runChild(ctl, dir, 10000);
        if (x.status == 0 && x.out.contains("\"lux\":500,")) {
            if (i >= 0)
                a.push_back(x.wallMs);
        } else {
            complain("luxctl --modbus-tcp read", x);
        }
        const ChildRun y = runChild(poller, dir, 10000);
        if (y.status == 0 && y.out.contains("[1]: \t500")) {
            if (i >= 0)
                b.push_back(y.wallMs);
        } else {
            complain("mbpoll -m tcp", y);
        }
    }
    server.kill();
    server.waitForFinished();
    table.add(QStringLiteral("Modbus TCP against a libmodbus server, start to exit, median of %1 / %2: luxctl --modbus-tcp read / mbpoll -m tcp -1")
                  .arg(a.size())
                  .arg(b.size()),
              ms(percentile(a, 50)) + " / " + ms(percentile(b, 50)) + " (ratio " + ratio(percentile(a, 50), percentile(b, 50))
                  + ", goal <= 1.1)");
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // luxctlbench [read] [watch] [publish] [gateway]: the parts named, or all of them.
    QStringList parts = app.arguments().mid(1);
    if (parts.isEmpty())
        parts = { "read", "watch", "publish", "gateway" };
    QTemporaryDir dir;
    std::fprintf(stderr, "measuring luxctl (about three minutes)...\n");
    double readRatio = 0;
    if (parts.contains("read"))
        readRatio = readRows(dir.path());
    if (parts.contains("watch"))
        watchRows(dir.path());
    if (parts.contains("publish"))
        publishRows(dir.path());
    if (parts.contains("gateway"))
        gatewayRows(dir.path());
    table.print("luxctl");
    if (parts.contains("read"))
        std::printf("read ratio luxctl/mbpoll: %.2f\n", readRatio);
    return 0;
}
