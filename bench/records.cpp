// The records under load: memory of a full traffic log and of an hour-long trend, the cost of a
// batch reaching a full log's table, the trend's redraw, the memory growth with both windows open
// once the log is full, and the 50 ms loop's CPU with the traffic log and trend windows open.
// Prints one table.
//   luxrecordsbench [ticks]   (default 600 ticks of the 50 ms loop)
//   luxrecordsbench --growth [minutes]   (the growth past the bounds alone, default 120 simulated minutes)
//   luxrecordsbench --trend [ticks]   (the trend's draw cost and the loop's CPU with the trend open)
//   luxrecordsbench --soak [minutes]   (the trend open on a real 50 ms loop, RSS at each halving)
#include "master/modbusmaster.h"
#include "benchsupport.h"
#include "console/frmmain.h"
#include "consoleui.h"
#include "recordingseam.h"
#include "records/recordsfeed.h"
#include "serial/commcontrol.h"
#include "serial/settingsfile.h"
#include "shell/mainwindow.h"
#include "shell/trafficlogwindow.h"
#include "shell/trendwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

BenchTable table;

QString mib(double bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB");
}

// Bytes the heap holds for the program now.
double heapBytes()
{
    return double(mallinfo2().uordblks);
}

// One loop tick as frmMain publishes it: the request, then the answer 12 ms later.
std::pair<lux::Exchange, lux::Exchange> tick(qint64 atMs, int n)
{
    lux::Exchange sent;
    sent.kind = lux::RequestKind::Measurement;
    sent.station = 1;
    sent.request = QByteArray::fromHex("01030000000305CB");
    sent.sentAt = QDateTime::fromMSecsSinceEpoch(atMs);
    lux::Exchange ended = sent;
    ended.reply = QByteArray::fromHex("01030601F4092917704D31");
    ended.endedAt = QDateTime::fromMSecsSinceEpoch(atMs + 12);
    ended.responseMs = 12;
    // One in fifty unanswered, so the trend has gaps to draw.
    ended.outcome = n % 50 == 49 ? lux::Outcome::Unanswered : lux::Outcome::Answered;
    if (ended.outcome == lux::Outcome::Answered)
        ended.registers = { quint16(400 + n % 200), 2345, quint16((50 + n % 20) * 100) };
    else
        ended.reply.clear();
    return { sent, ended };
}

void fullTrafficLog()
{
    const double heapBefore = heapBytes();
    const long rssBefore = currentRssKiB();
    {
        TrafficLogModel log;
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3600'000;
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < 50'000; ++n) {
            const auto [sent, ended] = tick(start + n * 50, n);
            log.takeStarted(sent);
            log.takeEnded(ended);
            if (n % 2 == 1)
                log.flush(); // a batch every 100 ms of a 50 ms loop
        }
        log.flush();
        const double fill = clock.nsecsElapsed() / 1e6;
        table.add("traffic log: 100 000 frames taken in (batches of 4)", ms(fill) + QStringLiteral(" in all"));
        table.add("traffic log full (100 000 frames): heap / RSS growth",
            mib(heapBytes() - heapBefore) + " / " + mib((currentRssKiB() - rssBefore) * 1024.0));

        // The window on the full log, scrolled to the end as it follows new rows: the cost of a
        // batch of a 50 ms loop (four frames, four dropped) with the table repainted.
        RecordsDialogs dialogs;
        const CsvFileChoice files({}, {});
        TrafficFile file;
        TrafficLogWindow window(log, file, dialogs, files);
        auto *view = window.findChild<QTableView *>(QStringLiteral("trafficTable"));
        window.show();
        view->scrollToBottom();
        QCoreApplication::processEvents();
        std::vector<double> batches;
        for (int n = 50'000; n < 50'200; ++n) {
            const auto [sent, ended] = tick(start + n * 50, n);
            log.takeStarted(sent);
            log.takeEnded(ended);
            if (n % 2 == 0)
                continue;
            clock.restart();
            log.flush();
            view->viewport()->repaint();
            batches.push_back(clock.nsecsElapsed() / 1e6);
        }
        table.add("traffic log window on a full log: a batch in and repainted, median / p99",
            ms(percentile(batches, 50)) + " / " + ms(percentile(batches, 99)));
        clock.restart();
        view->selectAll();
        QList<int> rows;
        for (const QModelIndex &index : view->selectionModel()->selectedRows())
            rows.append(index.row());
        const QString text = log.copyText(rows);
        table.add("traffic log: copy of all 100 000 rows", ms(clock.nsecsElapsed() / 1e6) + ", " + mib(text.size() * 2.0));
    }
}

void hourLongTrend()
{
    const double heapBefore = heapBytes();
    TrendSeries series;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3600'000;
    for (int n = 0; n < 72'000; ++n)
        series.append(tick(start + n * 50, n).second);
    table.add("trend: an hour of a 50 ms loop (72 000 readings x 3 values), heap", mib(heapBytes() - heapBefore));

    std::vector<double> times;
    std::size_t points = 0;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer clock;
        clock.start();
        points = 0;
        for (int channel = 0; channel < TrendSeries::Channels; ++channel)
            for (const auto &segment : decimateTrend(series.at({ {}, 1 })->times(), series.at({ {}, 1 })->values(channel),
                                                     series.at({ {}, 1 })->breaks(), start, start + 3600'000, 800))
                points += segment.size();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    table.add(QStringLiteral("trend: decimating the whole hour to 800 columns, 3 curves (%1 points drawn), median")
            .arg(points),
        ms(percentile(times, 50)));

    TrendWindow window(series, {}, CsvFileChoice({}, {}));
    window.resize(1000, 600);
    window.show();
    QCoreApplication::processEvents();
    for (const double factor : { 1.0, 6.0 }) {
        if (factor > 1)
            window.zoom(factor); // the whole hour
        std::vector<double> redraws;
        for (int i = 0; i < 20; ++i) {
            QElapsedTimer clock;
            clock.start();
            window.redraw();
            window.repaint();
            redraws.push_back(clock.nsecsElapsed() / 1e6);
        }
        table.add(QStringLiteral("trend window: redraw and repaint, %1 shown, median / p99")
                .arg(factor > 1 ? QStringLiteral("the whole hour") : QStringLiteral("the last 10 minutes")),
            ms(percentile(redraws, 50)) + " / " + ms(percentile(redraws, 99)));
    }
}

// The trend window on an hour of a 50 ms loop read from two sensors (station 1 on COM1 and COM5) (72 000 readings x 3 each),
// the whole hour shown: a redraw with the repaint it causes.
void twoSeriesTrend()
{
    TrendSeries series;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 3600'000;
    for (int n = 0; n < 72'000; ++n) {
        series.append(tick(start + n * 50, n).second, QStringLiteral("COM1"));
        series.append(tick(start + n * 50 + 25, n + 7).second, QStringLiteral("COM5"));
    }
    TrendWindow window(series, {}, CsvFileChoice({}, {}));
    window.resize(1000, 600);
    window.show();
    QCoreApplication::processEvents();
    window.zoom(6.0);
    std::vector<double> redraws;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.redraw();
        window.repaint();
        redraws.push_back(clock.nsecsElapsed() / 1e6);
    }
    table.add("trend window, an hour of a 50 ms loop x 2 series (144 000 readings x 3), whole hour: redraw and repaint, "
              "median / p99",
        ms(percentile(redraws, 50)) + " / " + ms(percentile(redraws, 99)));
}

// Heap growth with both record windows open, fed a 50 ms loop with 5 % of the replies lost on a
// clock of its own (ten simulated hours in a few minutes): the traffic log fills its 100 000
// frames after about 42 minutes, and from then on nothing may grow. A pass is 250 ms of the loop:
// its frames reach the table, the event loop runs, and every pass the trend is redrawn.
void growthPastBounds(int minutes)
{
    TrafficLogModel log;
    TrendSeries series;
    RecordsDialogs dialogs;
    const CsvFileChoice files({}, {});
    TrafficFile file;
    TrafficLogWindow logWindow(log, file, dialogs, files);
    TrendWindow trendWindow(series, {}, files);
    trendWindow.resize(1000, 600);
    logWindow.show();
    trendWindow.show();
    QCoreApplication::processEvents();
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(minutes) * 60'000;
    quint32 random = 12345;
    const auto fault = [&random] {
        random = random * 1664525u + 1013904223u;
        return (random >> 8) % 100 < 5;
    };
    const int ticksPerMinute = 1200;
    // The trend's whole readings grow to twice their bound and are halved, a saw tooth: the heap
    // is compared at the same tooth, just after each halving once the log is full.
    struct Sample
    {
        int minute;
        double heap;
        long rss;
    };
    std::vector<Sample> samples;
    std::size_t lastSize = 0;
    for (int minute = 0; minute < minutes; ++minute) {
        for (int n = minute * ticksPerMinute; n < (minute + 1) * ticksPerMinute; ++n) {
            auto [sent, ended] = tick(start + qint64(n) * 50, n);
            if (fault()) {
                ended.outcome = lux::Outcome::Unanswered;
                ended.reply.clear();
                ended.registers = {};
            } else if (ended.outcome != lux::Outcome::Answered) {
                ended.outcome = lux::Outcome::Answered;
                ended.reply = QByteArray::fromHex("01030601F4092917704D31");
                ended.registers = { quint16(400 + n % 200), 2345, quint16((50 + n % 20) * 100) };
            }
            log.takeStarted(sent);
            log.takeEnded(ended);
            series.append(ended);
            if (n % 5 == 4) {
                log.flush();
                trendWindow.seriesChanged();
                trendWindow.redraw();
                QCoreApplication::processEvents();
            }
            const std::size_t size = series.at({ {}, 1 })->size();
            if (size < lastSize && log.rowCount() >= log.capacity())
                samples.push_back({ minute, heapBytes(), currentRssKiB() });
            lastSize = size;
        }
    }
    if (samples.size() < 2) {
        table.add("records windows open, past the traffic log's bound", QStringLiteral("too short a run"));
        return;
    }
    const Sample &first = samples.front();
    const Sample &last = samples.back();
    const double minutesApart = last.minute - first.minute;
    table.add(QStringLiteral("records windows open, 50 ms loop, 5 % lost: heap / RSS growth a minute with the traffic "
                             "log full (minutes %1 to %2, at the same point of the trend's halving)")
                  .arg(first.minute)
                  .arg(last.minute),
              QString::number((last.heap - first.heap) / minutesApart / 1024.0, 'f', 1) + QStringLiteral(" KiB / ")
                  + QString::number(double(last.rss - first.rss) / minutesApart, 'f', 1) + QStringLiteral(" KiB"));
}

// The main window on the simulated sensor, a 50 ms loop; CPU with the record windows closed,
// then open (traffic log following, trend following and redrawn every 200 ms), then recording.
void loopCpu(const QString &dir, int ticks)
{
    const auto sensor = requireSimulator(dir, 5, { "--steady" });
    writePortSettings(dir, PortSettings{ 5, 9600 });
    CommControl serial(dir);
    RecordingSeam seam;
    ShellSeams seams;
    seams.recordsDialogs.recordingFile = [&dir](QWidget *, const QString &) { return dir + QStringLiteral("/bench.csv"); };
    seams.recordsDialogs.appendOrReplace = [](QWidget *, const QString &) { return CsvRecorder::Mode::Replace; };
    MainWindow shell(serial, dir, &seam, seams);
    shell.console().load();
    shell.show();
    const auto trigger = [&shell](const char *entry) { shell.findChild<QAction *>(entry)->trigger(); };
    frmMain &w = shell.console();
    const ConsoleUi ui(w);

    const auto run = [&](const QString &what) {
        int answered = 0;
        int ended = 0;
        const auto connection = QObject::connect(&shell.master(), &lux::ModbusMaster::exchangeEnded, &shell, [&](const lux::Exchange &e) {
            ++ended;
            answered += e.outcome == lux::Outcome::Answered;
        });
        ui.txtTimerSet->setText("50");
        const double cpuBefore = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        ui.cmdOneM->click();
        spinUntil([&] { return ended >= ticks; }, ticks * 50 * 3);
        ui.cmdStopOnce->click();
        const double wall = clock.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        spinUntil([] { return false; }, 300);
        QObject::disconnect(connection);
        table.add(QStringLiteral("loop 50 ms, %1 ticks, %2: answered / CPU % of one core").arg(ticks).arg(what),
            QStringLiteral("%1 / %2 %").arg(answered).arg(100 * cpu / wall, 0, 'f', 2));
    };

    run(QStringLiteral("main window, record windows closed"));
    trigger("trendAction");
    run(QStringLiteral("trend open"));
    trigger("trafficLogAction");
    trigger("trendAction");
    run(QStringLiteral("traffic log and trend open"));
    trigger("startRecordingAction");
    run(QStringLiteral("both open and recording to CSV"));
    trigger("stopRecordingAction");
    table.add("message boxes during the loops", QString::number(seam.boxes.size()));
}

// The main window on the simulated sensor, a 50 ms loop with the trend open for `minutes` of real
// time: RSS whenever the trend halves its whole readings, and whether the traffic log is full then.
void soak(const QString &dir, int minutes)
{
    const auto sensor = requireSimulator(dir, 5, { "--steady" });
    writePortSettings(dir, PortSettings{ 5, 9600 });
    CommControl serial(dir);
    RecordingSeam seam;
    MainWindow shell(serial, dir, &seam, ShellSeams{});
    shell.console().load();
    shell.show();
    shell.findChild<QAction *>("trendAction")->trigger();
    const ConsoleUi ui(shell.console());
    const TrendSeries &trend = shell.records().trend();
    std::size_t lastSize = 0;
    QElapsedTimer clock;
    clock.start();
    const long rssStart = currentRssKiB();
    QObject::connect(&shell.records(), &RecordsFeed::trendChanged, &shell, [&] {
        const StationTrend *readings = trend.at({ QStringLiteral("COM5"), 1 });
        if (!readings)
            return;
        if (readings->size() < lastSize) {
            std::printf("%6.1f min  trend halved: %zu readings kept, traffic log %d rows, RSS %ld KiB\n",
                        clock.elapsed() / 60000.0, readings->size(), shell.records().trafficLog().rowCount(),
                        currentRssKiB());
            std::fflush(stdout);
        }
        lastSize = readings->size();
    });
    ui.txtTimerSet->setText("50");
    ui.cmdOneM->click();
    spinUntil([] { return false; }, minutes * 60'000);
    ui.cmdStopOnce->click();
    std::printf("soak %d min, trend open: RSS %ld KiB at the start, %ld KiB at the end, %zu readings kept\n", minutes,
                rssStart, currentRssKiB(), lastSize);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // luxrecordsbench --growth [minutes]: the growth past the bounds alone.
    if (app.arguments().value(1) == QStringLiteral("--growth")) {
        growthPastBounds(app.arguments().value(2, QStringLiteral("120")).toInt());
        table.print("records");
        return 0;
    }
    // luxrecordsbench --soak [minutes]: the trend open on a real 50 ms loop, RSS at each halving.
    if (app.arguments().value(1) == QStringLiteral("--soak")) {
        QTemporaryDir dir;
        soak(dir.path(), app.arguments().value(2, QStringLiteral("30")).toInt());
        return 0;
    }
    // luxrecordsbench --trend [ticks]: the trend's draw cost and the loop's CPU with it open alone.
    if (app.arguments().value(1) == QStringLiteral("--trend")) {
        QTemporaryDir dir;
        hourLongTrend();
        twoSeriesTrend();
        loopCpu(dir.path(), app.arguments().value(2, QStringLiteral("600")).toInt());
        table.print("records");
        return 0;
    }
    const int ticks = app.arguments().value(1, QStringLiteral("600")).toInt();
    QTemporaryDir dir;
    std::fprintf(stderr, "measuring the records...\n");
    fullTrafficLog();
    hourLongTrend();
    twoSeriesTrend();
    growthPastBounds(90);
    loopCpu(dir.path(), ticks);
    table.print("records");
    return 0;
}
