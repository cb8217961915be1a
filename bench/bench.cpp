// The tool's speed as an operator feels it, measured in one run against the simulated sensor on a
// pseudo-terminal, next to libmodbus doing the same exchange and to the line's physical limit.
// Prints one table and, last, the ratio of the round-trip medians luxtool / libmodbus.
#include "benchsupport.h"
#include "consolefixture.h"
#include "display.h"
#include "link/crc16.h"
#include "link/replies.h"
#include "serial/settingsfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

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

std::vector<double> libmodbusRoundTrips(const QString &device, int count)
{
    std::vector<double> times;
    modbus_t *ctx = modbus_new_rtu(device.toLocal8Bit().constData(), 9600, 'N', 8, 1);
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

struct RoundTrips
{
    std::vector<double> tool, library;
};

// The two take turns on the same line in blocks, so both meet the same machine: a shared one's
// load and clock changes would otherwise favour whichever ran in the quieter moment.
RoundTrips roundTrips(const QString &dir, int port, const QStringList &simOptions, int count)
{
    constexpr int blocks = 10;
    const auto sensor = requireSimulator(dir, port, simOptions);
    RoundTrips result;
    RealConsole console(dir, port);
    toolRoundTrips(console, 20); // warm-up
    libmodbusRoundTrips(sensor->link, 0);
    for (int block = 0; block < blocks; ++block) {
        console.window.choosePort(); // (re)opens the window's port
        const auto tool = toolRoundTrips(console, count / blocks);
        result.tool.insert(result.tool.end(), tool.begin(), tool.end());
        console.serial.setPortOpen(false); // libmodbus gets the line to itself
        const auto library = libmodbusRoundTrips(sensor->link, count / blocks);
        result.library.insert(result.library.end(), library.begin(), library.end());
    }
    return result;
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
    std::fprintf(stderr, "measuring (about four minutes)...\n");

    const RoundTrips fast = roundTrips(dir.path(), 1, { "--steady" }, 1000);
    const double toolMedian = percentile(fast.tool, 50);
    const double libraryMedian = percentile(fast.library, 50);
    table.add("round trip, pty, luxtool, 1000 exchanges: median / p99",
        ms(toolMedian) + " / " + ms(percentile(fast.tool, 99)));
    table.add("round trip, pty, libmodbus, 1000 exchanges: median / p99",
        ms(libraryMedian) + " / " + ms(percentile(fast.library, 99)));

    for (const int baud : { 19200, 9600 }) {
        const RoundTrips line = roundTrips(dir.path(), 2, { "--steady", "--baud", QString::number(baud) }, 200);
        const double limit = (8 + 11) * 10 * 1000.0 / baud;
        const double tool = percentile(line.tool, 50);
        const double library = percentile(line.library, 50);
        table.add(QStringLiteral("round trip at %1 baud (limit %2), luxtool median / overhead").arg(baud).arg(ms(limit)),
            ms(tool) + " / " + ms(tool - limit));
        table.add(QStringLiteral("round trip at %1 baud, libmodbus median / overhead").arg(baud),
            ms(library) + " / " + ms(library - limit));
    }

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
