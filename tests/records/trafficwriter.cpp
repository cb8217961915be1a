// Writes a traffic file for tst_trafficfile until it is killed: a 50 ms loop's frames, ten times
// as fast, and after every batch handed to the system the frames so far on a line of stdout.
//   luxtrafficwriter FILE
#include "records/trafficfile.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TrafficFile file;
    if (!file.start(app.arguments().value(1))) {
        std::fprintf(stderr, "%s\n", qPrintable(file.errorString()));
        return 1;
    }
    QObject::connect(&file, &TrafficFile::written, [](qint64 frames) {
        std::printf("%lld\n", static_cast<long long>(frames));
        std::fflush(stdout);
    });
    qint64 at = 1709618829000;
    QTimer loop;
    loop.setInterval(5);
    QObject::connect(&loop, &QTimer::timeout, [&] {
        lux::Exchange e;
        e.kind = lux::RequestKind::Measurement;
        e.station = 1;
        e.request = QByteArray::fromHex("01030000000305CB");
        e.sentAt = QDateTime::fromMSecsSinceEpoch(at);
        file.takeStarted(e);
        e.reply = QByteArray::fromHex("01030601F4092917704D31");
        e.endedAt = QDateTime::fromMSecsSinceEpoch(at + 12);
        e.responseMs = 12;
        e.outcome = lux::Outcome::Answered;
        file.takeEnded(e);
        at += 50;
    });
    loop.start();
    return app.exec();
}
