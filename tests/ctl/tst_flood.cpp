// A gateway that never stops sending: luxctl keeps no more than the largest frame of each
// exchange, stays small, prints bounded lines and still ends at once on SIGINT. The gateway is
// a Python server on loopback (floodgateway.py).
#include "luxctlrun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

constexpr qint64 kRssBoundKiB = 64 * 1024;
// AddressSanitizer's shadow memory alone takes luxctl past the bound: there only the rest is checked.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRssMeaningful = false;
#else
constexpr bool kRssMeaningful = true;
#endif
constexpr qsizetype kLineBound = 2048;

// The resident size of a process from /proc, in KiB; 0 once it is gone.
qint64 rssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

} // namespace

class tst_Flood : public QObject
{
    Q_OBJECT
private slots:
    void luxctlUnderAFlood_data();
    void luxctlUnderAFlood();
};

void tst_Flood::luxctlUnderAFlood_data()
{
    QTest::addColumn<QStringList>("gateway");  // floodgateway.py's arguments
    QTest::addColumn<QStringList>("arguments"); // luxctl's, {gateway} the gateway's address
    QTest::addColumn<qint64>("floodMiB");       // sent before the interrupt

    QTest::newRow("64 MB of random bytes, RTU over TCP, watch")
        << QStringList{ "random", "64" }
        << QStringList{ "--rtu-tcp", "{gateway}", "--json", "watch", "--interval", "50" } << qint64(64);
    QTest::newRow("a valid reply repeated without end, RTU over TCP, watch")
        << QStringList{ "repeat", "01030601F4092917704D31" }
        << QStringList{ "--rtu-tcp", "{gateway}", "--json", "watch", "--interval", "50" } << qint64(64);
    QTest::newRow("a valid reply repeated without end, RTU over TCP, bus")
        << QStringList{ "repeat", "01030601F4092917704D31" }
        << QStringList{ "--rtu-tcp", "{gateway}", "bus", "--stations", "1,2", "--interval", "50" } << qint64(64);
    QTest::newRow("a valid reply repeated without end, Modbus TCP, watch")
        << QStringList{ "repeat", "000100000009010306 01F4 0929 1770" }
        << QStringList{ "--modbus-tcp", "{gateway}", "--json", "watch", "--interval", "50" } << qint64(64);
}

void tst_Flood::luxctlUnderAFlood()
{
    QFETCH(QStringList, gateway);
    QFETCH(QStringList, arguments);
    QFETCH(qint64, floodMiB);

    QProcess server;
    server.start(QStringLiteral(PYTHON3), QStringList{ QStringLiteral(FLOOD_GATEWAY) } + gateway);
    QByteArray said;
    QVERIFY(QTest::qWaitFor([&] { return (said += server.readAllStandardOutput()).contains('\n') || server.state() == QProcess::NotRunning; }, 60000));
    QVERIFY2(said.startsWith("port "), said.constData());
    const QString port = QString::fromLatin1(said.mid(5, said.indexOf('\n') - 5));
    arguments.replaceInStrings(QStringLiteral("{gateway}"), QStringLiteral("127.0.0.1:") + port);

    QProcess luxctl;
    // The flood's note is checked in Chinese, whatever the locale the tests run in.
    luxctl.setProcessEnvironment(chineseLocale());
    luxctl.start(::luxctl(), arguments);
    QVERIFY(luxctl.waitForStarted());
    const qint64 pid = luxctl.processId();
    QByteArray out;
    QByteArray err;
    qint64 peakKiB = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] {
        peakKiB = std::max(peakKiB, rssKiB(pid));
        out += luxctl.readAllStandardOutput();
        err += luxctl.readAllStandardError();
    });
    sampler.start(10);

    // Until the gateway has sent the whole flood (the last "sent N" line names it).
    const qint64 floodBytes = floodMiB << 20;
    qint64 sent = 0;
    QVERIFY2(QTest::qWaitFor([&] {
        said += server.readAllStandardOutput();
        const qsizetype at = said.lastIndexOf("sent ");
        if (at >= 0)
            sent = said.mid(at + 5, said.indexOf('\n', at) - at - 5).toLongLong();
        return sent >= floodBytes || luxctl.state() == QProcess::NotRunning;
    }, 240000), qPrintable(QStringLiteral("sent %1").arg(sent)));
    QCOMPARE(luxctl.state(), QProcess::Running);
    peakKiB = std::max(peakKiB, rssKiB(pid));

    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(pid), SIGINT);
    QVERIFY(QTest::qWaitFor([&] { return luxctl.state() == QProcess::NotRunning; }, 30000));
    const qint64 stopMs = stopping.elapsed();
    sampler.stop();
    out += luxctl.readAllStandardOutput();
    err += luxctl.readAllStandardError();
    server.kill();
    server.waitForFinished();

    qInfo("gateway sent %lld MiB; luxctl peak RSS %lld KiB; ended %lld ms after SIGINT; %lld bytes printed",
          sent >> 20, peakKiB, stopMs, qint64(out.size()));
    QCOMPARE(luxctl.exitStatus(), QProcess::NormalExit);
    if (kRssMeaningful)
        QVERIFY2(peakKiB < kRssBoundKiB, qPrintable(QString::number(peakKiB)));
    // Within a second here; the bound leaves room for a machine ten times slower.
    QVERIFY2(stopMs < 10000, qPrintable(QString::number(stopMs)));
    QVERIFY(!out.isEmpty());
    for (const QByteArray &line : out.split('\n'))
        QVERIFY2(line.size() < kLineBound, qPrintable(QString::number(line.size())));
    for (const QByteArray &line : err.split('\n'))
        QVERIFY2(line.size() < kLineBound, qPrintable(QString::number(line.size())));
    // The flood is said, at most once a second.
    QVERIFY2(err.contains("字节未请求的数据，已丢弃"), err.left(400).constData());
}

QTEST_GUILESS_MAIN(tst_Flood)
#include "tst_flood.moc"
