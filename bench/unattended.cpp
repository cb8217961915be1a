// Unattended run: the main window's 50 ms loop against the simulated sensor with faults on the
// line, recording to CSV with the traffic log and trend windows open, the adapter pulled (the
// simulator killed) and put back under the same name every few minutes. Prints the memory over
// time, the message boxes, CSV rows against ticks, and the status bar's tally against what the
// master published.
//   luxunattended [minutes] [pull every N minutes] [luxsim fault options...]
//   (default: 60 minutes, a pull every 5, --drop 0.03 --corrupt 0.02)
#include "benchsupport.h"
#include "consolefixture.h"
#include "master/modbusmaster.h"
#include "records/recordsfeed.h"
#include "serial/toolsettings.h"
#include "shell/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const double minutes = args.isEmpty() ? 60 : args.takeFirst().toDouble();
    const double pullEvery = args.isEmpty() ? 5 : args.takeFirst().toDouble();
    if (args.isEmpty())
        args = QStringList{ "--drop", "0.03", "--corrupt", "0.02", "--seed", "7" };

    QTemporaryDir dir;
    auto sensor = requireSimulator(dir.path(), 6, args);
    writeCommSet(dir.path(), "6,9600\r\n");
    CommControl serial(dir.path());
    RecordingSeam seam;
    const QString csvPath = dir.filePath(QStringLiteral("night.csv"));
    ShellSeams seams;
    seams.recordsDialogs.recordingFile = [&csvPath](QWidget *, const QString &) { return csvPath; };
    const QString trafficPath = dir.filePath(QStringLiteral("traffic.csv"));
    seams.recordsDialogs.trafficFile = [&trafficPath](QWidget *, const TrafficFileSettings &proposed) {
        TrafficFileSettings chosen = proposed;
        chosen.path = trafficPath;
        return std::optional<TrafficFileSettings>(chosen);
    };
    MainWindow shell(serial, dir.path(), &seam, seams);
    frmMain &window = shell.console();
    const ConsoleUi w(window);
    window.load();
    shell.show();
    for (const char *action : { "trafficLogAction", "trendAction", "startRecordingAction" })
        shell.findChild<QAction *>(QLatin1String(action))->trigger();
    // The traffic log written to disk as well, rotated at its default size.
    QTimer::singleShot(0, &app, [&shell] {
        if (auto *button = shell.findChild<QAbstractButton *>(QStringLiteral("trafficFileButton")))
            button->click();
        else
            std::printf("no traffic file button: the traffic log window did not open\n");
    });

    std::map<QString, long> published; // outcome word -> exchanges the master ended so
    long ended = 0;
    QObject::connect(&shell.master(), &lux::ModbusMaster::exchangeEnded, &app, [&](const lux::Exchange &exchange) {
        if (exchange.outcome == lux::Outcome::Unsolicited)
            return;
        ++ended;
        ++published[QString::number(int(exchange.outcome))];
    });

    w.txtTimerSet->setText("50");
    w.cmdOneM->click();
    QElapsedTimer clock;
    clock.start();
    long rssWarm = 0;
    QTimer::singleShot(120000, &app, [&] { rssWarm = currentRssKiB(); });
    int pulls = 0;
    QTimer pull(&app);
    QObject::connect(&pull, &QTimer::timeout, &app, [&] {
        ++pulls;
        sensor->pull();
        QTimer::singleShot(3000, &app, [&] { sensor = requireSimulator(dir.path(), 6, args); });
    });
    pull.start(int(pullEvery * 60000));
    QTimer report(&app);
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        std::printf("%6.1f min  ticks %d  ended %ld  boxes %lld  rss %ld KiB\n", clock.elapsed() / 60000.0,
                    w.lblCounter->text().toInt(), ended, qlonglong(seam.boxes.size()), currentRssKiB());
        std::fflush(stdout);
    });
    report.start(60000);
    QTimer::singleShot(int(minutes * 60000), &app, [&] {
        w.cmdStopOnce->click();
        QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    });
    app.exec();
    shell.findChild<QAction *>(QStringLiteral("stopRecordingAction"))->trigger();

    const long rssEnd = currentRssKiB();
    QFile csv(csvPath);
    long rows = -1; // the header is no row
    if (csv.open(QIODevice::ReadOnly)) {
        while (!csv.atEnd())
            rows += csv.readLine().endsWith('\n') ? 1 : 0;
    }
    const double hours = (clock.elapsed() / 60000.0 - 2) / 60;
    std::printf("unattended: %.1f min, 50 ms loop, %d pulls, luxsim %s\n", minutes, pulls, qPrintable(args.join(' ')));
    std::printf("  ticks %d, exchanges ended %ld, CSV rows %ld\n", w.lblCounter->text().toInt(), ended, rows);
    std::printf("  message boxes %lld\n", qlonglong(seam.boxes.size()));
    std::printf("  tally: %s\n", qPrintable(shell.findChild<QLabel *>(QStringLiteral("tally"))->text()));
    std::printf("  published by outcome:");
    for (const auto &[outcome, count] : published)
        std::printf(" %s=%ld", qPrintable(outcome), count);
    // Every outcome the traffic file holds, counted as the tally counts them.
    std::map<QString, long> inFile;
    QFile traffic(trafficPath);
    if (traffic.open(QIODevice::ReadOnly)) {
        while (!traffic.atEnd()) {
            const QList<QByteArray> fields = traffic.readLine().trimmed().split(',');
            if (fields.size() == 6 && fields[1] == "received" && fields[4] != "unsolicited")
                ++inFile[QString::fromLatin1(fields[4])];
        }
    }
    std::printf("\n  traffic file by outcome:");
    for (const auto &[outcome, count] : inFile)
        std::printf(" %s=%ld", qPrintable(outcome), count);
    std::printf("\n  rss after warm-up %ld KiB, at end %ld KiB: %+.2f MiB per hour\n", rssWarm, rssEnd,
                hours > 0 ? (rssEnd - rssWarm) / 1024.0 / hours : 0.0);
    return 0;
}
