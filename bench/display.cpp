#include "master/modbusmaster.h"
#include "display.h"

#include "benchsupport.h"
#include "consoleui.h"
#include "recordingseam.h"
#include "console/frmmain.h"
#include "serial/commcontrol.h"
#include "serial/settingsfile.h"
#include "shell/mainwindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include <unistd.h>

namespace {

constexpr int kLoopMs = 50;
constexpr int kLoopTicks = 200;
constexpr int kLoopRuns = 3;
constexpr int kIdleMs = 10000;
constexpr int kStarts = 5;
constexpr int kClicks = 200;

double median(const std::vector<double> &values, double p = 50)
{
    return percentile(values, p);
}

// Runs this thread's event loop until done() or the timeout; false on timeout.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pause(int milliseconds)
{
    waitUntil([] { return false; }, milliseconds);
}

// A child stopped (asked, then told) when this goes away.
struct Child
{
    Child() { process.setProcessChannelMode(QProcess::SeparateChannels); }
    ~Child() { stop(); }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(1000);
        }
    }
    qint64 pid() const { return process.processId(); }
    // The next line on standard output, through the event loop; empty on timeout.
    QString line(int timeoutMs)
    {
        QString read;
        waitUntil([&] {
            if (process.canReadLine()) {
                read = QString::fromLocal8Bit(process.readLine()).trimmed();
                return true;
            }
            return process.state() == QProcess::NotRunning && !process.canReadLine();
        }, timeoutMs);
        return read;
    }
    // Skips lines until one starting with prefix; empty on timeout.
    QString lineStarting(const QString &prefix, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            const QString read = line(int(timeoutMs - clock.elapsed()));
            if (read.startsWith(prefix))
                return read;
            if (read.isEmpty() && process.state() == QProcess::NotRunning)
                break;
        }
        return {};
    }
    QProcess process;
};

// CPU time of a process, all its threads: clock ticks from /proc/<pid>/stat, and the scheduler's
// nanoseconds from each thread's schedstat (ticks are too coarse for an idle program).
struct CpuSample
{
    qint64 statTicks = 0;
    std::map<QString, qint64> threadNs;
    qint64 wallNs = 0;
};

CpuSample sampleCpu(qint64 pid)
{
    static QElapsedTimer wall = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    CpuSample sample;
    sample.wallNs = wall.nsecsElapsed();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // The fields after the command name, which may hold blanks, start after its ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            sample.statTicks = fields[11].toLongLong() + fields[12].toLongLong(); // utime, stime
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            sample.threadNs[task] = schedstat.readAll().split(' ').value(0).toLongLong();
    }
    return sample;
}

struct CpuShare
{
    double stat = 0;    // percent of one core, from clock ticks
    double precise = 0; // percent of one core, from the scheduler's nanoseconds
};

CpuShare cpuShare(const CpuSample &before, const CpuSample &after)
{
    const double wall = double(after.wallNs - before.wallNs);
    qint64 ns = 0;
    for (const auto &[task, value] : after.threadNs) {
        const auto earlier = before.threadNs.find(task);
        ns += value - (earlier == before.threadNs.end() ? 0 : earlier->second);
    }
    CpuShare share;
    share.stat = 100.0 * double(after.statTicks - before.statTicks) * (1e9 / double(sysconf(_SC_CLK_TCK))) / wall;
    share.precise = 100.0 * double(ns) / wall;
    return share;
}

QString percent(const CpuShare &share, int decimals = 2)
{
    return QStringLiteral("%1 % (stat %2 %)")
        .arg(QString::number(share.precise, 'f', decimals), QString::number(share.stat, 'f', decimals));
}

long peakRssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool haveProgram(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty() || QFile::exists(name);
}

// Xvfb on a display number it picks itself.
class XServer
{
public:
    bool start()
    {
        m_server.process.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                          QStringLiteral("-screen"), QStringLiteral("0"),
                                                          QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                          QStringLiteral("tcp") });
        if (!m_server.process.waitForStarted(5000))
            return false;
        // The number arrives once the server accepts clients.
        const QString number = m_server.line(15000);
        if (number.isEmpty())
            return false;
        m_name = QLatin1Char(':') + number;
        return true;
    }
    QString name() const { return m_name; }
    qint64 pid() const { return m_server.pid(); }

private:
    Child m_server;
    QString m_name;
};

const QString kA11yRegistry = QStringLiteral("org.a11y.atspi.Registry");

// A session bus, and with accessibility the AT-SPI bus launched on it as a desktop with
// assistive technologies turned on would have it.
class SessionBus
{
public:
    bool start(const QString &display, bool accessibility)
    {
        m_daemon.process.start(QStringLiteral("dbus-daemon"),
                               { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_daemon.process.waitForStarted(5000))
            return false;
        m_address = m_daemon.line(10000);
        if (m_address.isEmpty())
            return false;
        if (!accessibility)
            return true;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        env.insert(QStringLiteral("DISPLAY"), display);
        m_launcher.process.setProcessEnvironment(env);
        m_launcher.process.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), { QStringLiteral("--launch-immediately") });
        if (!m_launcher.process.waitForStarted(5000))
            return false;
        QDBusConnection session = QDBusConnection::connectToBus(m_address, QStringLiteral("luxbench-session"));
        waitUntil([&] {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                              QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusMessage reply = session.call(call, QDBus::Block, 1000);
            if (reply.type() == QDBusMessage::ReplyMessage)
                m_a11yAddress = reply.arguments().value(0).toString();
            return !m_a11yAddress.isEmpty();
        }, 10000);
        return !m_a11yAddress.isEmpty();
    }
    ~SessionBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("luxbench-a11y"));
        QDBusConnection::disconnectFromBus(QStringLiteral("luxbench-session"));
    }
    QString address() const { return m_address; }

    // The a11y bus, as an assistive technology reaches it.
    QDBusConnection a11yBus()
    {
        return m_a11yAddress.isEmpty() ? QDBusConnection(QStringLiteral("luxbench-none"))
                                       : QDBusConnection::connectToBus(m_a11yAddress, QStringLiteral("luxbench-a11y"));
    }

    // Applications registered with the accessibility registry.
    int registeredApplications()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kA11yRegistry, QStringLiteral("/org/a11y/atspi/accessible/root"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("ChildCount");
        const QDBusMessage reply = a11yBus().call(call, QDBus::Block, 3000);
        return reply.type() == QDBusMessage::ReplyMessage
            ? reply.arguments().value(0).value<QDBusVariant>().variant().toInt()
            : -1;
    }

private:
    Child m_daemon;
    Child m_launcher;
    QString m_address;
    QString m_a11yAddress;
};

// What a screen reader does to hear an application: registers for its events with the registry
// (the toolkit sends only events somebody listens to) and receives every one of them.
class ListenerStandIn final : public QObject
{
    Q_OBJECT
public:
    explicit ListenerStandIn(QDBusConnection bus) : m_bus(bus)
    {
        for (const QString &event : { QStringLiteral("object:"), QStringLiteral("window:"), QStringLiteral("focus:") }) {
            QDBusMessage call = QDBusMessage::createMethodCall(kA11yRegistry, QStringLiteral("/org/a11y/atspi/registry"),
                                                              kA11yRegistry, QStringLiteral("RegisterEvent"));
            call << event << QStringList() << QString();
            m_registered = m_bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage && m_registered;
        }
        for (const QString &interface : { QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("org.a11y.atspi.Event.Window"),
                                          QStringLiteral("org.a11y.atspi.Event.Focus") })
            m_bus.connect(QString(), QString(), interface, QString(), this, SLOT(heard(QDBusMessage)));
    }
    bool registered() const { return m_registered; }
    int heard() const { return m_heard; }

private slots:
    void heard(const QDBusMessage &) { ++m_heard; }

private:
    QDBusConnection m_bus;
    bool m_registered = true;
    int m_heard = 0;
};

// The program built beside this benchmark, or another build of it to compare with
// (LUXBENCH_PROGRAM=/path/to/luxtool).
QString programPath()
{
    const QString other = qEnvironmentVariable("LUXBENCH_PROGRAM");
    return other.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/luxtool") : other;
}

// The program, copied into its own directory: a portable copy keeps comm.set beside it.
class Tool
{
public:
    Tool(const QString &dir, const QProcessEnvironment &env)
    {
        const QString copy = QDir(dir).filePath(QStringLiteral("luxtool"));
        QFile::remove(copy);
        QFile::copy(programPath(), copy);
        QProcessEnvironment withHook = env;
        withHook.insert(QStringLiteral("LD_PRELOAD"), QCoreApplication::applicationDirPath() + QStringLiteral("/luxdisplayhook.so"));
        withHook.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_child.process.setProcessEnvironment(withHook);
        m_child.process.setStandardErrorFile(QDir(dir).filePath(QStringLiteral("luxtool.log")), QIODevice::Append);
        m_child.process.setWorkingDirectory(dir);
        m_clock.start();
        m_child.process.start(copy, {});
    }
    ~Tool()
    {
        if (m_child.process.state() != QProcess::NotRunning) {
            send(QStringLiteral("quit"));
            m_child.process.waitForFinished(3000);
        }
    }
    // Milliseconds from the start to the window on screen; negative when it never came.
    double waitShown()
    {
        return m_child.lineStarting(QStringLiteral("shown"), 30000).isEmpty() ? -1 : m_clock.nsecsElapsed() / 1e6;
    }
    void send(const QString &command)
    {
        m_child.process.write(command.toUtf8() + '\n');
        m_child.process.waitForBytesWritten(1000);
    }
    QString expect(const QString &prefix, int timeoutMs = 10000) { return m_child.lineStarting(prefix, timeoutMs); }
    qint64 pid() const { return m_child.pid(); }

private:
    Child m_child;
    QElapsedTimer m_clock;
};

struct LoopFigures
{
    bool ran = false;
    CpuShare tool;
    CpuShare server;
    int sent = 0;
    int answered = 0;
};

LoopFigures measureLoop(Tool &tool, qint64 serverPid)
{
    LoopFigures figures;
    tool.send(QStringLiteral("loop %1 %2").arg(kLoopMs).arg(kLoopTicks));
    if (tool.expect(QStringLiteral("tick 0")).isEmpty())
        return figures;
    const CpuSample toolBefore = sampleCpu(tool.pid());
    const CpuSample serverBefore = sampleCpu(serverPid);
    if (tool.expect(QStringLiteral("tick %1").arg(kLoopTicks), kLoopTicks * kLoopMs * 4).isEmpty())
        return figures;
    figures.tool = cpuShare(toolBefore, sampleCpu(tool.pid()));
    figures.server = cpuShare(serverBefore, sampleCpu(serverPid));
    tool.send(QStringLiteral("stop"));
    const QStringList counters = tool.expect(QStringLiteral("counters")).split(QLatin1Char(' '));
    // Both counters start at 1 with the loop: ticks sent, and notifications of bytes received.
    figures.sent = counters.value(1).toInt() - 1;
    figures.answered = counters.value(2).toInt() - 1;
    figures.ran = true;
    return figures;
}

// Several loops in a row, each started afresh: a shared machine's moments differ, and the median
// of a few runs says more than any one of them.
std::vector<LoopFigures> measureLoops(Tool &tool, qint64 serverPid)
{
    std::vector<LoopFigures> runs;
    for (int run = 0; run < kLoopRuns; ++run) {
        const LoopFigures loop = measureLoop(tool, serverPid);
        if (!loop.ran)
            break;
        runs.push_back(loop);
    }
    return runs;
}

QString loopText(const std::vector<LoopFigures> &runs)
{
    if (runs.empty())
        return QStringLiteral("did not run");
    std::vector<double> precise, stat, server;
    int sent = 0;
    int answered = 0;
    for (const LoopFigures &loop : runs) {
        precise.push_back(loop.tool.precise);
        stat.push_back(loop.tool.stat);
        server.push_back(loop.server.precise);
        sent += loop.sent;
        answered += loop.answered;
    }
    const auto [low, high] = std::minmax_element(precise.begin(), precise.end());
    return QStringLiteral("%1 % (runs %2-%3 %; stat %4 %); sent %5, answered %6; X server %7 %")
        .arg(QString::number(median(precise), 'f', 2), QString::number(*low, 'f', 2), QString::number(*high, 'f', 2),
             QString::number(median(stat), 'f', 2))
        .arg(sent)
        .arg(answered)
        .arg(QString::number(median(server), 'f', 2));
}

enum class Bridge { Off, On, OnWithListener };

struct Environment
{
    QProcessEnvironment env;
    XServer server;
    SessionBus bus;
};

bool prepare(Environment &where, Bridge bridge)
{
    if (!where.server.start() || !where.bus.start(where.server.name(), bridge != Bridge::Off))
        return false;
    where.env = QProcessEnvironment::systemEnvironment();
    where.env.insert(QStringLiteral("DISPLAY"), where.server.name());
    where.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), where.bus.address());
    where.env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    where.env.remove(QStringLiteral("QT_ACCESSIBILITY"));
    if (bridge != Bridge::Off)
        where.env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return true;
}

// The windows of the 记录 menu that stay open beside the main window while the loop runs.
const QStringList kRecordWindows = { QStringLiteral("通讯记录"), QStringLiteral("趋势") };

void runBridge(BenchRows &rows, Bridge bridge, bool withRecords)
{
    const QString label = bridge == Bridge::Off ? QStringLiteral("accessibility off")
        : bridge == Bridge::On                  ? QStringLiteral("accessibility bridge on")
                                                : QStringLiteral("accessibility bridge on, a screen reader listening");
    const QString prefix = QStringLiteral("xcb on Xvfb, ") + label + (withRecords ? QStringLiteral(", record windows open") : QString());
    Environment where;
    if (!prepare(where, bridge)) {
        rows.emplace_back(prefix, QStringLiteral("no X server or session bus"));
        return;
    }
    std::unique_ptr<ListenerStandIn> listener;
    if (bridge == Bridge::OnWithListener)
        listener = std::make_unique<ListenerStandIn>(where.bus.a11yBus());

    QTemporaryDir dir;
    const auto sensor = requireSimulator(dir.path(), 3, { QStringLiteral("--steady") });
    writePortSettings(dir.path(), PortSettings{ 3, 9600 });
    Tool tool(dir.path(), where.env);
    if (tool.waitShown() < 0) {
        rows.emplace_back(prefix, QStringLiteral("the window never showed"));
        return;
    }
    pause(1000); // start-up settles: fonts, the bridge's first registration

    tool.send(QStringLiteral("a11y"));
    const QStringList a11y = tool.expect(QStringLiteral("a11y")).split(QLatin1Char(' '));
    if (bridge != Bridge::Off) {
        const bool connected = a11y.value(1) == QLatin1String("1") && a11y.value(2) == QLatin1String("1");
        rows.emplace_back(prefix + QStringLiteral(": Qt's bridge on the a11y bus / applications registered"),
                          QStringLiteral("%1 / %2").arg(connected ? QStringLiteral("yes") : QStringLiteral("NO"))
                              .arg(where.bus.registeredApplications()));
    }

    if (withRecords) {
        for (const QString &entry : kRecordWindows) {
            tool.send(QStringLiteral("trigger ") + entry);
            const QString answer = tool.expect(QStringLiteral("trigger"));
            if (!answer.startsWith(QLatin1String("triggered"))) {
                rows.emplace_back(prefix, QStringLiteral("no menu entry %1 in this build, or its window did not open").arg(entry));
                return;
            }
        }
        pause(1000);
    }

    if (bridge == Bridge::Off && !withRecords) {
        const CpuSample before = sampleCpu(tool.pid());
        pause(kIdleMs);
        rows.emplace_back(prefix + QStringLiteral(": idle with the port open, % of a core over 10 s"),
                          percent(cpuShare(before, sampleCpu(tool.pid())), 3));
    }

    const int heardBefore = listener ? listener->heard() : 0;
    const std::vector<LoopFigures> loops = measureLoops(tool, where.server.pid());
    rows.emplace_back(prefix + QStringLiteral(": 50 ms loop, 200 ticks, % of a core, median of %1 runs").arg(kLoopRuns),
                      loopText(loops));
    if (listener)
        rows.emplace_back(prefix + QStringLiteral(": events the screen reader heard during the loops"),
                          QString::number(listener->heard() - heardBefore) + (listener->registered() ? QString() : QStringLiteral(" (registration refused)")));
    rows.emplace_back(prefix + QStringLiteral(": peak RSS after the loop"),
                      QString::number(peakRssKiB(tool.pid()) / 1024.0, 'f', 1) + QStringLiteral(" MiB"));
}

void startupRows(BenchRows &rows)
{
    Environment where;
    if (!prepare(where, Bridge::Off))
        return;
    QTemporaryDir dir;
    const auto sensor = requireSimulator(dir.path(), 3, { QStringLiteral("--steady") });
    writePortSettings(dir.path(), PortSettings{ 3, 9600 });
    std::vector<double> times;
    long peak = 0;
    for (int i = 0; i < kStarts; ++i) {
        Tool tool(dir.path(), where.env);
        const double shown = tool.waitShown();
        if (shown >= 0)
            times.push_back(shown);
        peak = std::max(peak, peakRssKiB(tool.pid()));
    }
    rows.emplace_back(QStringLiteral("xcb on Xvfb: start-up of the program to its window shown, median of %1").arg(kStarts),
                      ms(median(times)));
    rows.emplace_back(QStringLiteral("xcb on Xvfb: peak RSS once shown"), QString::number(peak / 1024.0, 'f', 1) + QStringLiteral(" MiB"));
}

void clickToPixelsRows(BenchRows &rows)
{
    Environment where;
    if (!prepare(where, Bridge::Off))
        return;
    QTemporaryDir dir;
    const auto sensor = requireSimulator(dir.path(), 3, { QStringLiteral("--steady") });
    Child probe;
    QProcessEnvironment env = where.env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    probe.process.setProcessEnvironment(env);
    probe.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--click-to-pixels"), dir.path(), QStringLiteral("3") });
    const QStringList words = probe.lineStarting(QStringLiteral("click"), 120000).split(QLatin1Char(' '));
    if (words.size() != 5) {
        rows.emplace_back(QStringLiteral("xcb on Xvfb: click of 单次 to values decoded / to the value boxes painted"), QStringLiteral("did not run"));
        return;
    }
    rows.emplace_back(QStringLiteral("xcb on Xvfb, main window shown, %1 clicks of 单次: to values decoded, median / p99").arg(kClicks),
                      ms(words[1].toDouble()) + QStringLiteral(" / ") + ms(words[2].toDouble()));
    rows.emplace_back(QStringLiteral("xcb on Xvfb, main window shown, %1 clicks of 单次: to the value boxes painted, median / p99").arg(kClicks),
                      ms(words[3].toDouble()) + QStringLiteral(" / ") + ms(words[4].toDouble()));
}

void paintPiecesRowsInto(BenchRows &rows)
{
    Environment where;
    if (!prepare(where, Bridge::Off))
        return;
    QTemporaryDir dir;
    const auto sensor = requireSimulator(dir.path(), 3, { QStringLiteral("--steady") });
    Child probe;
    QProcessEnvironment env = where.env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    probe.process.setProcessEnvironment(env);
    probe.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.process.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--paint-pieces-child"), dir.path(), QStringLiteral("3") });
    bool ended = false;
    for (QString line; !(line = probe.line(300000)).isEmpty();) {
        if (line == QLatin1String("end")) {
            ended = true;
            break;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() == 3 && fields[0] == QLatin1String("row"))
            rows.emplace_back(QStringLiteral("xcb on Xvfb, ") + fields[1], fields[2]);
    }
    if (!ended)
        rows.emplace_back(QStringLiteral("xcb on Xvfb, paint pieces"), QStringLiteral("did not finish"));
}

// Times the completed paint of each value box: the event is handled here, by the box itself,
// and the clock read once it returns.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(const ConsoleUi &ui) : m_values(ui.txtValue)
    {
        for (int i = 0; i < 3; ++i)
            m_values[size_t(i)]->installEventFilter(this);
    }
    void arm(const QElapsedTimer &clock)
    {
        m_clock = &clock;
        m_decodedAt = -1;
        m_painted.fill(-1);
    }
    void decoded() { m_decodedAt = m_clock->nsecsElapsed(); }
    qint64 decodedAt() const { return m_decodedAt; }
    // When the last box finished painting the refreshed values; -1 until then.
    qint64 paintedAt() const
    {
        qint64 last = 0;
        for (const qint64 at : m_painted) {
            if (at < 0)
                return -1;
            last = std::max(last, at);
        }
        return last;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || m_decodedAt < 0 || m_inside)
            return false;
        for (int i = 0; i < 3; ++i) {
            if (watched != m_values[size_t(i)] || m_painted[size_t(i)] >= 0)
                continue;
            m_inside = true;
            static_cast<QObject *>(watched)->event(event);
            m_inside = false;
            m_painted[size_t(i)] = m_clock->nsecsElapsed();
            return true;
        }
        return false;
    }

private:
    std::array<QLineEdit *, 4> m_values;
    const QElapsedTimer *m_clock = nullptr;
    qint64 m_decodedAt = -1;
    std::array<qint64, 3> m_painted{};
    bool m_inside = false;
};

} // namespace

int clickToPixelsMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString dir = app.arguments().value(2);
    const int port = app.arguments().value(3).toInt();
    writePortSettings(dir, PortSettings{ qint16(port), 9600 });
    CommControl serial(dir);
    RecordingSeam seam;
    MainWindow window(serial, dir, &seam);
    frmMain &console = window.console();
    console.load();
    window.show();
    if (!waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10000))
        return 1;
    pause(500);

    const ConsoleUi ui(console);
    PaintWatch watch(ui);
    QObject::connect(&window.master(), &lux::ModbusMaster::exchangeEnded, &watch, [&](const lux::Exchange &exchange) {
        if (exchange.outcome == lux::Outcome::Answered)
            watch.decoded();
    });
    std::vector<double> decoded, painted;
    QElapsedTimer clock;
    for (int i = 0; i < kClicks + 10; ++i) {
        clock.start();
        watch.arm(clock);
        ui.comDoOnce->click();
        if (!waitUntil([&] { return watch.paintedAt() >= 0; }, 3000))
            continue;
        if (i >= 10) { // the first few warm caches up
            decoded.push_back(watch.decodedAt() / 1e6);
            painted.push_back(watch.paintedAt() / 1e6);
        }
    }
    std::printf("click %.4f %.4f %.4f %.4f\n", median(decoded), median(decoded, 99), median(painted), median(painted, 99));
    std::fflush(stdout);
    return 0;
}

BenchRows displayRows()
{
    BenchRows rows;
    for (const char *program : { "Xvfb", "dbus-daemon", "/usr/libexec/at-spi-bus-launcher" }) {
        if (!haveProgram(QString::fromLatin1(program))) {
            rows.emplace_back(QStringLiteral("xcb on Xvfb"), QStringLiteral("%1 is missing (bench/run installs it)").arg(program));
            return rows;
        }
    }
    std::fprintf(stderr, "the program on a display (about two minutes)...\n");
    runBridge(rows, Bridge::Off, false);
    runBridge(rows, Bridge::On, false);
    runBridge(rows, Bridge::OnWithListener, false);
    runBridge(rows, Bridge::Off, true);
    runBridge(rows, Bridge::On, true);
    startupRows(rows);
    clickToPixelsRows(rows);
    paintPiecesRowsInto(rows);
    for (const auto &[what, value] : rows)
        std::fprintf(stderr, "  %s: %s\n", qPrintable(what), qPrintable(value));
    return rows;
}

BenchRows paintPiecesRows()
{
    BenchRows rows;
    paintPiecesRowsInto(rows);
    return rows;
}

#include "display.moc"
