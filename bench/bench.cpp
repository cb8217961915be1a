// The tool's speed as an operator feels it, measured in one run against the simulated sensor on a
// pseudo-terminal, next to libmodbus doing the same exchange and to the line's physical limit.
// Prints one table and, last, the ratio of the round-trip medians luxtool / libmodbus.
#include "benchsupport.h"
#include "consolefixture.h"
#include "ctl/ctlcommand.h"
#include "ctl/ctlsession.h"
#include "display.h"
#include "link/crc16.h"
#include "link/replies.h"
#include "master/linetimer.h"
#include "serial/settingsfile.h"
#include "strictpeer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

BenchTable table;

// Click of 单次 to the three values painted black, in milliseconds.
std::vector<double> toolRoundTrips(RealConsole &console, int count)
{
    const ConsoleUi &w = console.ui;
    std::vector<double> times;
    times.reserve(size_t(count));
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        w.comDoOnce->click();
        if (!spinUntil([&] { return w.txtValue[2]->palette().color(QPalette::Text) == Qt::black; }, 2000)
            || w.txtValue[0]->text() != QLatin1String("500")) {
            std::fprintf(stderr, "no reply to exchange %d\n", i);
            continue;
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

std::vector<double> libmodbusRoundTrips(const QString &device, int baud, int count)
{
    std::vector<double> times;
    modbus_t *ctx = modbus_new_rtu(device.toLocal8Bit().constData(), baud, 'N', 8, 1);
    if (!ctx)
        return times;
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, 2, 0);
    if (modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        modbus_free(ctx);
        return times;
    }
    uint16_t registers[3];
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        // The simulator holds fixed values (--steady): count only exchanges that read them.
        if (modbus_read_registers(ctx, 0, 3, registers) == 3 && registers[0] == 500 && registers[2] == 6000)
            times.push_back(clock.nsecsElapsed() / 1e6);
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return times;
}

// luxctl's own session (what `luxctl --json watch` runs) reading back to back: its interval
// (1 ms) is shorter than any exchange, so each request follows the last one's end at once. Each
// exchange's time is that from one JSON line on standard output to the next.
std::vector<double> luxctlRoundTrips(const QString &device, int baud, int count)
{
    std::vector<double> times;
    int lines[2];
    if (::pipe2(lines, O_CLOEXEC | O_NONBLOCK) != 0)
        return times;
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(lines[1], STDOUT_FILENO);
    ::close(lines[1]);

    lux::ctl::Invocation run;
    run.connection = lux::ctl::Connection::Device;
    run.target = device;
    run.baud = baud;
    run.json = true;
    run.command = lux::ctl::Command::Watch;
    run.intervalMs = 1;
    run.count = count + 1;
    QTemporaryDir settings;
    lux::ctl::Session session(run, settings.path());
    bool finished = false;
    QObject::connect(&session, &lux::ctl::Session::finished, [&finished] { finished = true; });
    QElapsedTimer clock;
    clock.start();
    qint64 lastLine = -1;
    QSocketNotifier notifier(lines[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(lines[0], buffer, sizeof buffer)) > 0) {
            const qint64 now = clock.nsecsElapsed();
            for (ssize_t i = 0; i < got; ++i) {
                if (buffer[i] != '\n')
                    continue;
                if (lastLine >= 0)
                    times.push_back((now - lastLine) / 1e6);
                lastLine = now;
            }
        }
    });
    session.start();
    spinUntil([&] { return finished; }, 60000);
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(lines[0]);
    return times;
}

struct RoundTrips
{
    std::vector<double> tool, ctl, library;
    // Against the strict peer: each master's reply-to-next-request on the peer's clock, and the
    // peer's own lateness over all of them.
    StrictPeer::Figures toolPeer, ctlPeer, libraryPeer;
    std::vector<double> peerLate;
};

void append(std::vector<double> &to, const std::vector<double> &from)
{
    to.insert(to.end(), from.begin(), from.end());
}

void append(StrictPeer::Figures &to, RoundTrips &all, StrictPeer *peer)
{
    if (!peer)
        return;
    const StrictPeer::Figures block = peer->take();
    append(to.turnaround, block.turnaround);
    append(all.peerLate, block.late);
}

// The three take turns on the same line in blocks, so all meet the same machine: a shared one's
// load and clock changes would otherwise favour whichever ran in the quieter moment. The
// responder is luxsim, or the strict peer where one is given.
RoundTrips roundTrips(const QString &dir, int port, int baud, const QString &device, StrictPeer *peer, int count)
{
    constexpr int blocks = 10;
    RoundTrips result;
    RealConsole console(dir, port, baud);
    toolRoundTrips(console, 20); // warm-up
    console.serial.setPortOpen(false);
    libmodbusRoundTrips(device, baud, 0);
    luxctlRoundTrips(device, baud, 5);
    if (peer)
        peer->take();
    for (int block = 0; block < blocks; ++block) {
        console.window.choosePort(); // (re)opens the window's port
        append(result.tool, toolRoundTrips(console, count / blocks));
        console.serial.setPortOpen(false); // the others get the line to themselves
        append(result.toolPeer, result, peer);
        append(result.library, libmodbusRoundTrips(device, baud, count / blocks));
        append(result.libraryPeer, result, peer);
        append(result.ctl, luxctlRoundTrips(device, baud, count / blocks));
        append(result.ctlPeer, result, peer);
    }
    return result;
}

// The least a master keeping the rules needs for one read after another: the request's 8 and
// the reply's 11 characters of 10 bits on the line, and 3.5 characters of silence before each.
double gapMs(int baud)
{
    return baud > 19200 ? 1.75 : 3.5 * 10 * 1000.0 / baud;
}

double strictLimitMs(int baud, bool lineTime)
{
    return (lineTime ? (8 + 11) * 10 * 1000.0 / baud : 0) + 2 * gapMs(baud);
}

QString whereText(int baud, bool lineTime)
{
    return lineTime ? QStringLiteral("%1 baud line time").arg(baud) : QStringLiteral("pty, no line time, port at %1").arg(baud);
}

RoundTrips roundTripRows(const QString &dir, int port, int baud, bool lineTime, int count)
{
    QStringList options{ "--steady" };
    if (lineTime)
        options << "--baud" << QString::number(baud);
    const auto sensor = requireSimulator(dir, port, options);
    const RoundTrips trips = roundTrips(dir, port, baud, sensor->link, nullptr, count);
    const double limit = strictLimitMs(baud, lineTime);
    const QString where = whereText(baud, lineTime);
    table.add(QStringLiteral("back-to-back reads, %1: strict limit (%2two 3.5-character gaps)")
                  .arg(where, lineTime ? QStringLiteral("request + reply + ") : QString()),
              ms(limit));
    const std::pair<const char *, const std::vector<double> *> masters[] = {
        { "luxtool (the window's master, not shown)", &trips.tool },
        { "luxctl (its session, in-process)", &trips.ctl },
        { "libmodbus", &trips.library },
    };
    // libmodbus keeps no gap of its own: what it takes beyond luxsim's wait for the request's end
    // (3.5 characters, 2 ms at least) and the line time is the emulation's and the system's cost,
    // paid by every master here.
    const double simulatorWaits = std::max(2.0, std::ceil(35'000'000.0 / baud) / 1000.0)
        + (lineTime ? (8 + 11) * 10 * 1000.0 / baud : 0);
    const double emulation = percentile(trips.library, 50) - simulatorWaits;
    for (const auto &[who, times] : masters) {
        const double median = percentile(*times, 50);
        const bool lux = times != &trips.library;
        table.add(QStringLiteral("back-to-back reads, %1, %2, %3 exchanges: median / p99 / above the strict limit%4")
                      .arg(where, QLatin1String(who)).arg(times->size())
                      .arg(lux ? QStringLiteral(" / that less luxsim's own cost") : QString()),
                  ms(median) + " / " + ms(percentile(*times, 99)) + " / " + ms(median - limit)
                      + (lux ? " / " + ms(median - limit - emulation) : QString()));
    }
    table.add(QStringLiteral("back-to-back reads, %1: luxsim's own cost per exchange (libmodbus's median less the %2 ms luxsim waits: its silence%3)")
                  .arg(where).arg(simulatorWaits, 0, 'f', 3).arg(lineTime ? QStringLiteral(" and the line time") : QString()),
              ms(emulation));
    return trips;
}

// The same masters against the strict peer, which answers on time to within microseconds: the
// median less the strict limit is the master's own cost, and the peer's clock shows it between
// the reply written and the next request read (less the 3.5 characters a master keeps there).
void strictPeerRows(const QString &dir, int port, int baud, bool lineTime, int count)
{
    StrictPeer peer(dir, port, baud, lineTime);
    if (!peer.isValid()) {
        table.add(QStringLiteral("strict peer, %1").arg(whereText(baud, lineTime)), "no pseudo-terminal");
        return;
    }
    const RoundTrips trips = roundTrips(dir, port, baud, QDir(dir).filePath(QStringLiteral("COM%1").arg(port)), &peer, count);
    const double limit = strictLimitMs(baud, lineTime);
    const QString where = whereText(baud, lineTime);
    const std::tuple<const char *, const std::vector<double> *, const StrictPeer::Figures *> masters[] = {
        { "luxtool (the window's master, not shown)", &trips.tool, &trips.toolPeer },
        { "luxctl (its session, in-process)", &trips.ctl, &trips.ctlPeer },
        { "libmodbus (keeps no gap)", &trips.library, &trips.libraryPeer },
    };
    for (const auto &[who, times, seen] : masters) {
        const double median = percentile(*times, 50);
        const bool keepsGap = seen != &trips.libraryPeer;
        const double turn = percentile(seen->turnaround, 50) - (keepsGap ? gapMs(baud) : 0);
        table.add(QStringLiteral("strict peer, %1, %2, %3 exchanges: median / p99 / above the strict limit (%4 ms)"
                                 " / reply to next request on the peer's clock, median%5")
                      .arg(where, QLatin1String(who)).arg(times->size()).arg(limit, 0, 'f', 3)
                      .arg(keepsGap ? QStringLiteral(", less the gap") : QString()),
                  ms(median) + " / " + ms(percentile(*times, 99)) + " / " + ms(median - limit) + " / "
                      + ms(turn));
    }
    table.add(QStringLiteral("strict peer, %1: its reply written after it was due, median / p99").arg(where),
              ms(percentile(trips.peerLate, 50)) + " / " + ms(percentile(trips.peerLate, 99)));
}

// The gap's end as the master sees it: the line timer (woken early, the rest on the clock) beside
// a bare timerfd slept on in poll(), alternating, each 3.5 characters at 9600 baud.
void lineTimerRow()
{
    constexpr auto wait = std::chrono::microseconds(3646);
    std::vector<double> timer, bare;
    LineTimer line;
    QElapsedTimer clock;
    qint64 firedNs = 0;
    QObject::connect(&line, &LineTimer::timeout, [&] { firedNs = clock.nsecsElapsed(); });
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    double timerCpu = 0, bareCpu = 0;
    for (int i = 0; i < 1000; ++i) {
        firedNs = 0;
        double cpu = cpuSeconds();
        clock.start();
        line.start(wait);
        spinUntil([&] { return firedNs != 0; }, 1000);
        timer.push_back((firedNs - wait.count() * 1000) / 1e3);
        timerCpu += cpuSeconds() - cpu;
        cpu = cpuSeconds();
        itimerspec spec{};
        spec.it_value.tv_nsec = long(wait.count() * 1000);
        clock.start();
        ::timerfd_settime(fd, 0, &spec, nullptr);
        pollfd ready{ fd, POLLIN, 0 };
        ::poll(&ready, 1, 1000);
        bare.push_back((clock.nsecsElapsed() - wait.count() * 1000) / 1e3);
        quint64 expirations = 0;
        [[maybe_unused]] const ssize_t got = ::read(fd, &expirations, sizeof expirations);
        bareCpu += cpuSeconds() - cpu;
    }
    ::close(fd);
    table.add("gap of 3.646 ms, 1000 times: handled after it ended, the line timer in the event loop / a bare timerfd in poll(), median / p90 / p99",
              QStringLiteral("%1 / %2 / %3 us; %4 / %5 / %6 us")
                  .arg(percentile(timer, 50), 0, 'f', 1).arg(percentile(timer, 90), 0, 'f', 1).arg(percentile(timer, 99), 0, 'f', 1)
                  .arg(percentile(bare, 50), 0, 'f', 1).arg(percentile(bare, 90), 0, 'f', 1).arg(percentile(bare, 99), 0, 'f', 1));
    table.add("  CPU per gap: the line timer / the bare timerfd", QStringLiteral("%1 / %2 us").arg(timerCpu * 1e3, 0, 'f', 1).arg(bareCpu * 1e3, 0, 'f', 1));
}

void loopRow(const QString &dir)
{
    const auto sensor = requireSimulator(dir, 3, { "--steady" });
    RealConsole console(dir, 3);
    const ConsoleUi &w = console.ui;
    int decoded = 0;
    QObject::connect(&console.master, &lux::ModbusMaster::exchangeEnded, &console.window, [&](const lux::Exchange &exchange) {
        decoded += exchange.outcome == lux::Outcome::Answered;
    });
    QElapsedTimer clock;
    clock.start();
    std::vector<double> tickTimes;
    QObject::connect(w.Timer2, &QTimer::timeout, &console.window, [&] { tickTimes.push_back(clock.nsecsElapsed() / 1e6); });

    constexpr int ticks = 600;
    w.txtTimerSet->setText("50");
    const double cpuBefore = cpuSeconds();
    clock.restart();
    w.cmdOneM->click();
    spinUntil([&] { return int(tickTimes.size()) >= ticks; }, ticks * 50 * 3);
    w.cmdStopOnce->click();
    const double wall = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    spinUntil([] { return false; }, 200); // the last reply

    std::vector<double> errors;
    for (size_t i = 1; i < tickTimes.size(); ++i)
        errors.push_back(std::abs(tickTimes[i] - tickTimes[i - 1] - 50.0));
    const int sent = w.lblCounter->text().toInt() - 1;
    table.add("loop 50 ms, 600 ticks: sent / decoded / lost",
        QStringLiteral("%1 / %2 / %3").arg(sent).arg(decoded).arg(sent - decoded));
    table.add("loop tick period error, median / p99", ms(percentile(errors, 50)) + " / " + ms(percentile(errors, 99)));
    table.add("loop CPU (offscreen, window not shown), % of one core", QString::number(100 * cpu / wall, 'f', 2) + " %");

    const double idleBefore = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    spinUntil([] { return false; }, 10000);
    table.add("idle CPU with the port open, % of one core",
        QString::number(100 * (cpuSeconds() - idleBefore) / (idle.nsecsElapsed() / 1e9), 'f', 3) + " %");
}

// What dropping stale input before each request costs on a pseudo-terminal, with bytes just
// written to it (a late reply) and with none: flushing in the driver, and asking it first how
// much it holds (the probe an exchange would pay where it holds nothing).
void discardRow()
{
    const int far = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (far < 0 || ::grantpt(far) != 0 || ::unlockpt(far) != 0)
        return;
    const int near = ::open(::ptsname(far), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw{};
    ::tcgetattr(near, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(near, TCSANOW, &raw);
    std::vector<double> flush, probe;
    QElapsedTimer clock;
    for (int i = 0; i < 4000; ++i) {
        if (i % 2 == 0)
            [[maybe_unused]] const ssize_t sent = ::write(far, "\x01\x03\x06\x01\xF4\x09\x29\x17\x70\x4D\x31", 11);
        clock.start();
        int held = 0;
        ::ioctl(near, FIONREAD, &held);
        probe.push_back(clock.nsecsElapsed() / 1e3);
        clock.start();
        ::tcflush(near, TCIFLUSH);
        flush.push_back(clock.nsecsElapsed() / 1e3);
    }
    ::close(near);
    ::close(far);
    table.add("discarding input on a pty, 4000 times: flushing the driver (tcflush), median / p99",
              QStringLiteral("%1 / %2 us").arg(percentile(flush, 50), 0, 'f', 1).arg(percentile(flush, 99), 0, 'f', 1));
    table.add("  the probe asked first (FIONREAD), median / p99",
              QStringLiteral("%1 / %2 us").arg(percentile(probe, 50), 0, 'f', 1).arg(percentile(probe, 99), 0, 'f', 1));
}

void startupRow(const QString &dir)
{
    const auto sensor = requireSimulator(dir, 4, { "--steady" });
    writePortSettings(dir, PortSettings{ 4, 9600 });
    std::vector<double> times;
    long peak = 0;
    bool opened = true;
    for (int i = 0; i < 7; ++i) {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        probe.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        probe.start(QCoreApplication::applicationDirPath() + "/luxstartup", { dir });
        if (!probe.waitForReadyRead(10000))
            continue;
        const double elapsed = clock.nsecsElapsed() / 1e6;
        const QList<QByteArray> words = probe.readAll().trimmed().split(' ');
        probe.waitForFinished(5000);
        if (words.size() == 3 && words[0] == "shown") {
            times.push_back(elapsed);
            peak = std::max(peak, words[1].toLong());
            opened = opened && words[2] == "1";
        }
    }
    table.add("start-up to the window shown, port opened, median of 7", ms(percentile(times, 50)) + (opened ? "" : " (port NOT opened)"));
    table.add("start-up peak RSS", QString::number(peak / 1024.0, 'f', 1) + " MiB");
}

// Google Benchmark for the hot pure functions, captured into the table.
void crcOfFrame(benchmark::State &state)
{
    const QByteArray body = QByteArray::fromHex("010300000003");
    for (auto _ : state)
        benchmark::DoNotOptimize(lux::crc16Modbus(body));
}
BENCHMARK(crcOfFrame);

void decodeReply24(benchmark::State &state)
{
    QByteArray reply = QByteArray::fromHex("010330");
    for (int i = 0; i < 24; ++i)
        reply.append(char(0x4E)).append(char(i * 7));
    lux::appendCrc(reply);
    for (auto _ : state)
        benchmark::DoNotOptimize(lux::decodeMeasurement(reply, 53, 0));
}
BENCHMARK(decodeReply24);

class Capture final : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            table.add(QStringLiteral("pure: %1, per call").arg(QString::fromStdString(run.benchmark_name())),
                QString::number(run.GetAdjustedCPUTime(), 'f', 1) + " ns");
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 1 && argv[1] == std::string_view("--click-to-pixels"))
        return clickToPixelsMain(argc, argv);
    if (argc > 1 && argv[1] == std::string_view("--paint-pieces-child"))
        return paintPiecesMain(argc, argv);
    // The back-to-back rows alone (pty, 19200 and 9600 baud line time), for working on the master.
    const bool linesOnly = argc > 1 && argv[1] == std::string_view("--back-to-back");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // For profiling (valgrind --tool=callgrind --toggle-collect='*toolRoundTrips*'): the tool's
    // round trips alone.
    if (app.arguments().value(1) == QLatin1String("--tool-round-trips")) {
        const auto sensor = requireSimulator(dir.path(), 1, { "--steady" });
        RealConsole console(dir.path(), 1);
        const auto times = toolRoundTrips(console, app.arguments().value(2, "200").toInt());
        std::printf("median %s\n", qPrintable(ms(percentile(times, 50))));
        // Where the time goes: the click's own work, and the reply handler's.
        std::vector<double> clicks, handlers;
        QElapsedTimer clock;
        qint64 replyAt = 0;
        QObject::connect(&console.master, &lux::ModbusMaster::exchangeEnded, &app, [&] { replyAt = clock.nsecsElapsed(); });
        for (int i = 0; i < 500; ++i) {
            clock.start();
            console.ui.comDoOnce->click();
            clicks.push_back(clock.nsecsElapsed() / 1e6);
            replyAt = 0;
            spinUntil([&] { return replyAt != 0; }, 2000);
            handlers.push_back(replyAt / 1e6);
        }
        std::printf("click work median %s, reply handled at median %s\n", qPrintable(ms(percentile(clicks, 50))),
                    qPrintable(ms(percentile(handlers, 50))));
        return 0;
    }
    // The display rows alone, for working on what the operator's machine pays.
    if (app.arguments().value(1) == QLatin1String("--display")) {
        for (const auto &[what, value] : displayRows())
            std::printf("| %s | %s |\n", qPrintable(what), qPrintable(value));
        return 0;
    }
    // The strict peer alone (stations 1-5), for tracing a master against it until a line on
    // standard input: --serve-peer DIR PORT BAUD [line]
    if (app.arguments().value(1) == QLatin1String("--serve-peer")) {
        const QStringList args = app.arguments();
        StrictPeer peer(args.value(2), args.value(3).toInt(), args.value(4, "9600").toInt(), args.value(5) == QLatin1String("line"), 5);
        if (!peer.isValid())
            return 1;
        std::printf("serving\n");
        std::fflush(stdout);
        std::getchar();
        const StrictPeer::Figures figures = peer.take();
        std::printf("turnaround median %.3f ms p99 %.3f ms, late median %.3f ms, %zu replies\n", percentile(figures.turnaround, 50),
                    percentile(figures.turnaround, 99), percentile(figures.late, 50), figures.late.size());
        return 0;
    }
    if (app.arguments().value(1) == QLatin1String("--line-timer")) {
        lineTimerRow();
        table.print("line timer");
        return 0;
    }
    // The strict peer's rows alone, for working on the master's own cost.
    if (app.arguments().value(1) == QLatin1String("--strict-peer")) {
        const int count = app.arguments().value(2, "300").toInt();
        strictPeerRows(dir.path(), 6, 9600, false, count);
        strictPeerRows(dir.path(), 7, 19200, true, count);
        strictPeerRows(dir.path(), 8, 9600, true, count);
        lineTimerRow();
        table.print("strict peer");
        return 0;
    }
    // The paint pieces' rows alone.
    if (app.arguments().value(1) == QLatin1String("--paint-pieces")) {
        for (const auto &[what, value] : paintPiecesRows())
            std::printf("| %s | %s |\n", qPrintable(what), qPrintable(value));
        return 0;
    }
    std::fprintf(stderr, "measuring (about %s)...\n", linesOnly ? "two minutes" : "four minutes");

    const RoundTrips fast = roundTripRows(dir.path(), 1, 9600, false, 1000);
    const double toolMedian = percentile(fast.tool, 50);
    const double libraryMedian = percentile(fast.library, 50);
    roundTripRows(dir.path(), 2, 19200, true, 300);
    roundTripRows(dir.path(), 5, 9600, true, 300);
    strictPeerRows(dir.path(), 6, 9600, false, 1000);
    strictPeerRows(dir.path(), 7, 19200, true, 300);
    strictPeerRows(dir.path(), 8, 9600, true, 300);
    lineTimerRow();
    if (linesOnly) {
        table.print("back to back");
        return 0;
    }

    discardRow();
    loopRow(dir.path());
    startupRow(dir.path());
    for (const auto &[what, value] : displayRows())
        table.rows.emplace_back(what, value);

    int benchArgc = 1;
    benchmark::Initialize(&benchArgc, argv);
    Capture capture;
    benchmark::RunSpecifiedBenchmarks(&capture);

    table.print("measure");
    std::printf("round trip ratio luxtool/libmodbus: %.2f\n", libraryMedian > 0 ? toolMedian / libraryMedian : 0.0);
    return 0;
}
