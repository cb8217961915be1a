// Soak: a 50 ms measurement loop against the simulated sensor with faults on the line, for a
// given number of minutes. Prints what was sent, decoded and lost, and the memory at start and end.
//   luxsoak [minutes] [luxsim fault options...]   (default: 10 minutes, 10 % of each fault)
#include "benchsupport.h"
#include "consolefixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const double minutes = args.isEmpty() ? 10 : args.takeFirst().toDouble();
    if (args.isEmpty())
        args = QStringList{ "--drop", "0.1", "--corrupt", "0.1", "--split", "0.1", "--stray", "0.1", "--seed", "3" };

    QTemporaryDir dir;
    const auto sensor = requireSimulator(dir.path(), 1, args);
    RealConsole console(dir.path(), 1);
    const ConsoleUi &w = console.ui;

    int decoded = 0, otherEvents = 0;
    QObject::connect(&console.master, &lux::ModbusMaster::exchangeEnded, &app, [&](const lux::Exchange &exchange) {
        if (exchange.outcome == lux::Outcome::Answered)
            ++decoded;
        else
            ++otherEvents;
    });

    w.txtTimerSet->setText("50");
    w.cmdOneM->click();
    long rssStart = 0;
    QTimer::singleShot(5000, &app, [&] { rssStart = currentRssKiB(); }); // after warm-up
    QElapsedTimer clock;
    clock.start();
    QTimer report(&app);
    QObject::connect(&report, &QTimer::timeout, &app, [&] {
        std::printf("%6.1f min  sent %d  decoded %d  rss %ld KiB\n", clock.elapsed() / 60000.0,
                    w.lblCounter->text().toInt() - 1, decoded, currentRssKiB());
        std::fflush(stdout);
    });
    report.start(60000);
    QTimer::singleShot(int(minutes * 60000), &app, [&] {
        w.cmdStopOnce->click();
        QTimer::singleShot(300, &app, &QCoreApplication::quit);
    });
    app.exec();

    const int sent = w.lblCounter->text().toInt() - 1;
    const long rssEnd = currentRssKiB();
    std::printf("soak: %.1f min, 50 ms loop, luxsim %s\n", minutes, qPrintable(args.join(' ')));
    std::printf("  exchanges sent     %d\n", sent);
    std::printf("  replies decoded    %d (%.1f %%)\n", decoded, sent ? 100.0 * decoded / sent : 0.0);
    std::printf("  replies lost       %d\n", sent - decoded);
    std::printf("  other events       %d, message boxes %d\n", otherEvents, int(console.seam.boxes.size()));
    std::printf("  RSS after warm-up  %ld KiB, at end %ld KiB, growth %ld KiB\n", rssStart, rssEnd, rssEnd - rssStart);
    return console.seam.boxes.isEmpty() && sensor->isRunning() ? 0 : 1;
}
