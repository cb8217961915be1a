// One request and its reply, again and again, through the build's own serial transport (the
// Win32 one in the Windows build, QSerialPort's on Linux), so bench/wine puts the two side by
// side. Prints "median p99" of the round trip in milliseconds.
//   luxroundtrip PORT [COUNT]     PORT: COMn on Windows, a device path on Linux
#include "serial/serialtransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: luxroundtrip PORT [COUNT]\n");
        return 1;
    }
    const int count = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 300;
    const auto line = createSerialTransport();
    if (!line->open(args.at(1), LineSettings{})) {
        std::fprintf(stderr, "luxroundtrip: %s: %s\n", qPrintable(args.at(1)), qPrintable(line->openErrorText()));
        return 1;
    }
    // Registers 0-2 of station 1 and luxsim --steady's answer.
    const QByteArray request = QByteArray::fromHex("01030000000305CB");
    const QByteArray expected = QByteArray::fromHex("01030601F4092917704D31");
    QByteArray reply;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(line.get(), &ByteTransport::received, &loop, [&](const QByteArray &bytes) {
        reply += bytes;
        if (reply.size() >= expected.size())
            loop.exit(reply == expected ? 0 : 4);
    });
    QObject::connect(line.get(), &ByteTransport::lost, &loop, [&] { loop.exit(1); });
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.exit(2); });

    // The first few warm the line and the caches; they are not counted.
    constexpr int warmUp = 5;
    std::vector<double> ms;
    ms.reserve(size_t(count));
    for (int i = 0; i < warmUp + count; ++i) {
        reply.clear();
        limit.start(2000);
        QElapsedTimer clock;
        clock.start();
        line->write(request);
        if (const int failed = loop.exec()) {
            std::fprintf(stderr, "luxroundtrip: exchange %d: %s (%s)\n", i + 1,
                         failed == 1 ? "line lost" : failed == 2 ? "no reply" : "wrong reply", reply.toHex(' ').constData());
            return 1;
        }
        if (i >= warmUp)
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.2f %.2f\n", ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))]);
    return 0;
}
