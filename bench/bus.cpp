// The bus poll as fast as the line allows, beside the line's own limit and beside a libmodbus
// master polling the same stations round-robin on the same emulated line: luxsim plays five
// sensors at 19200 and at 9600 baud, all alive, then with one dead (200 ms response timeout), and
// last the strict peer (bench/strictpeer.h) plays the five alive, its own cost known.
// The two masters take turns in blocks so both meet the same machine. Prints one table.
#include "benchsupport.h"
#include "master/modbusmaster.h"
#include "serial/commcontrol.h"
#include "poll/buspoller.h"
#include "strictpeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <modbus.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kStations = 5;
constexpr int kDeadStation = 4;
constexpr int kTimeoutMs = 200;
constexpr int kBlocks = 4;
constexpr int kBlockMs = 3000;

BenchTable table;

struct Count
{
    qint64 answered = 0;
    double seconds = 0;
    double rate() const { return seconds > 0 ? double(answered) / seconds : 0; }
};

// The bus poll at interval 0 on the window's kind of master, for a block of time.
Count pollBlock(const QString &dir, int port, int baud)
{
    CommControl serial(dir);
    serial.setCommPort(port);
    serial.setSettings(QStringLiteral("%1,N,8,1").arg(baud));
    serial.setPortOpen(true);
    if (!serial.portOpen()) {
        std::fprintf(stderr, "COM%d did not open: %s\n", port, qPrintable(serial.openFailure()));
        return {};
    }
    lux::ModbusMaster master(serial);
    master.setResponseTimeout(kTimeoutMs);
    BusPoller poller(master);
    QList<int> stations;
    for (int s = 1; s <= kStations; ++s)
        stations << s;
    poller.setStations(stations);
    poller.setInterval(0);
    Count count;
    QObject::connect(&poller, &BusPoller::stationEnded, [&count](const lux::Exchange &exchange) {
        count.answered += exchange.outcome == lux::Outcome::Answered;
    });
    QElapsedTimer clock;
    clock.start();
    poller.start();
    spinUntil([] { return false; }, kBlockMs);
    poller.stop();
    // The one on the line ends before the port closes; it is counted if answered, so is its time.
    spinUntil([&] { return master.isIdle(); }, 2 * kTimeoutMs);
    count.seconds = clock.nsecsElapsed() / 1e9;
    return count;
}

// libmodbus asking stations 1-5 in turn, blocking, for a block of time.
Count libmodbusBlock(const QString &device, int baud)
{
    Count count;
    modbus_t *ctx = modbus_new_rtu(device.toLocal8Bit().constData(), baud, 'N', 8, 1);
    if (!ctx)
        return count;
    modbus_set_response_timeout(ctx, 0, kTimeoutMs * 1000);
    if (modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        modbus_free(ctx);
        return count;
    }
    uint16_t registers[3];
    QElapsedTimer clock;
    clock.start();
    for (int station = 1; clock.elapsed() < kBlockMs; station = station % kStations + 1) {
        modbus_set_slave(ctx, station);
        if (modbus_read_registers(ctx, 0, 3, registers) == 3 && registers[0] == 400 + 100 * station)
            ++count.answered;
        else
            modbus_flush(ctx);
    }
    count.seconds = clock.nsecsElapsed() / 1e9;
    modbus_close(ctx);
    modbus_free(ctx);
    return count;
}

void busRows(const QString &dir, int port, int baud, bool withDead)
{
    QStringList options{ "--steady", "--stations", QStringLiteral("1-%1").arg(kStations), "--baud", QString::number(baud) };
    if (withDead)
        options << "--silent" << QString::number(kDeadStation);
    const auto sensor = requireSimulator(dir, port, options);
    pollBlock(dir, port, baud); // warm-up
    Count tool, library;
    for (int block = 0; block < kBlocks; ++block) {
        const Count t = pollBlock(dir, port, baud);
        tool.answered += t.answered;
        tool.seconds += t.seconds;
        const Count l = libmodbusBlock(sensor->link, baud);
        library.answered += l.answered;
        library.seconds += l.seconds;
    }
    // Request 8 and reply 11 bytes of 10 bits, and 3.5 characters of silence before each.
    const double limit = 1.0 / (((8 + 11) * 10 + 2 * 3.5 * 10) / double(baud));
    const QString name = withDead ? QStringLiteral("%1 baud, 5 stations, station %2 dead (timeout %3 ms)").arg(baud).arg(kDeadStation).arg(kTimeoutMs)
                                  : QStringLiteral("%1 baud, 5 stations").arg(baud);
    const QString what = withDead ? QStringLiteral("live stations' answers/s") : QStringLiteral("exchanges/s");
    table.add(QStringLiteral("%1: bus poll, interval 0, %2").arg(name, what), QString::number(tool.rate(), 'f', 1));
    table.add(QStringLiteral("%1: libmodbus round-robin, %2").arg(name, what), QString::number(library.rate(), 'f', 1));
    if (!withDead) {
        table.add(QStringLiteral("%1: line limit").arg(name), QString::number(limit, 'f', 1));
        table.add(QStringLiteral("%1: bus poll / libmodbus, bus poll / line limit").arg(name),
                  QStringLiteral("%1 / %2 %").arg(tool.rate() / library.rate(), 0, 'f', 3).arg(100 * tool.rate() / limit, 0, 'f', 1));
    } else {
        table.add(QStringLiteral("%1: bus poll / libmodbus").arg(name), QString::number(tool.rate() / library.rate(), 'f', 3));
    }
}

// The same five stations answered by the strict peer, which replies on time to within
// microseconds: what the bus poll leaves of the line's limit is the master's and the system's own.
void strictPeerBusRows(const QString &dir, int port, int baud)
{
    StrictPeer peer(dir, port, baud, true, kStations);
    if (!peer.isValid()) {
        table.add(QStringLiteral("%1 baud, 5 stations, strict peer").arg(baud), "no pseudo-terminal");
        return;
    }
    const QString device = QDir(dir).filePath(QStringLiteral("COM%1").arg(port));
    pollBlock(dir, port, baud); // warm-up
    Count tool, library;
    std::vector<double> toolTurns, libraryTurns, late;
    peer.take();
    for (int block = 0; block < kBlocks; ++block) {
        const Count t = pollBlock(dir, port, baud);
        tool.answered += t.answered;
        tool.seconds += t.seconds;
        StrictPeer::Figures seen = peer.take();
        toolTurns.insert(toolTurns.end(), seen.turnaround.begin(), seen.turnaround.end());
        late.insert(late.end(), seen.late.begin(), seen.late.end());
        const Count l = libmodbusBlock(device, baud);
        library.answered += l.answered;
        library.seconds += l.seconds;
        seen = peer.take();
        libraryTurns.insert(libraryTurns.end(), seen.turnaround.begin(), seen.turnaround.end());
        late.insert(late.end(), seen.late.begin(), seen.late.end());
    }
    const double limit = 1.0 / (((8 + 11) * 10 + 2 * 3.5 * 10) / double(baud));
    const double gapMs = 3.5 * 10 * 1000.0 / baud;
    const QString name = QStringLiteral("%1 baud, 5 stations, strict peer").arg(baud);
    table.add(QStringLiteral("%1: bus poll, interval 0, exchanges/s / % of the line limit (%2/s)").arg(name).arg(limit, 0, 'f', 1),
              QStringLiteral("%1 / %2 %").arg(tool.rate(), 0, 'f', 1).arg(100 * tool.rate() / limit, 0, 'f', 1));
    table.add(QStringLiteral("%1: libmodbus round-robin (keeps no gap), exchanges/s").arg(name), QString::number(library.rate(), 'f', 1));
    table.add(QStringLiteral("%1: reply to next request on the peer's clock, median: bus poll less the gap / libmodbus").arg(name),
              ms(percentile(toolTurns, 50) - gapMs) + " / " + ms(percentile(libraryTurns, 50)));
    table.add(QStringLiteral("%1: the peer's reply written after it was due, median / p99").arg(name),
              ms(percentile(late, 50)) + " / " + ms(percentile(late, 99)));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::fprintf(stderr, "measuring the bus poll (about three minutes)...\n");
    int port = 1;
    for (const bool withDead : { false, true }) {
        for (const int baud : { 19200, 9600 })
            busRows(dir.path(), port++, baud, withDead);
    }
    for (const int baud : { 19200, 9600 })
        strictPeerBusRows(dir.path(), port++, baud);
    table.print("bus poll, luxsim emulating the line's time");
    return 0;
}
