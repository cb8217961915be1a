// luxctl through the network: RTU frames over TCP (socat in front of the simulator's terminal, a
// gateway nobody here wrote), Modbus TCP against a libmodbus server, and a fake gateway in the test
// that splits replies, bundles them, stays silent or hangs up.
#include "loopback.h"
#include "luxctlrun.h"
#include "simulator.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

// Drives luxctl as a child process against peers on loopback ports and judges it by exit status
// and by what it prints. The slots share nothing but constants: a slot starts its own peers, waits
// until they listen, runs luxctl to its end and then compares. Across the slots the status grows
// out of the exchanges: 0 when answered, 1 when the connection is refused or lost, 2 when a reply
// is missing, 3 when the device answers with an exception.
class tst_Gateway : public QObject
{
    Q_OBJECT
private slots:
    void rtuOverTcpThroughSocat();
    void modbusTcpAgainstLibmodbus();
    void replySplitIntoSingleBytes_data();
    void replySplitIntoSingleBytes();
    void portAssignedAGateway();
    void lateReplyBundledWithTheNext();
    void connectionFailures_data();
    void connectionFailures();
    void connectionDroppedMidLoop();
    void simulatorOnTcp();
};

namespace {

// Milliseconds, an upper limit for waits on helper programs. qWaitFor returns as soon as its
// condition holds, so a generous limit costs a passing run nothing.
constexpr int kLongWait = 60000;

// QByteArray::fromHex skips characters that are not hex digits, so callers may put spaces between
// the fields of a frame.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Station 1, function 3, six data bytes, then the two CRC bytes: 11 bytes in all. The registers
// are 01F4 = 500, 0929 = 2345 and 1770 = 6000, which luxctl is expected to print as lux 500,
// temperature 23.45 and humidity 60.
const QByteArray kRtuAnswer = hex("01030601F4092917704D31");

} // namespace

// socat joins a TCP listener to the terminal behind the simulator's link, so luxctl's frames cross
// a byte stream that knows nothing of Modbus.
void tst_Gateway::rtuOverTcpThroughSocat()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const quint16 port = freePort();
    QProcess socat;
    // One connection, as a serial server gives the line to one client; -d -d says when it listens.
    socat.start(QStringLiteral("socat"), { "-d", "-d", QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                                           QStringLiteral("FILE:%1,raw,echo=0").arg(QFileInfo(sim->link).symLinkTarget()) });
    QVERIFY2(socat.waitForStarted(), "socat is not installed (./test installs it)");
    QByteArray said;
    // The output is accumulated because the message may arrive in pieces. The wait also ends if
    // socat exits early; the next check then fails at once and shows what socat said.
    QVERIFY(QTest::qWaitFor([&] { return (said += socat.readAllStandardError()).contains("listening on") || socat.state() != QProcess::Running; }, kLongWait));
    QVERIFY2(socat.state() == QProcess::Running, said.constData());
    const LuxctlRun run = runLuxctl({ "--rtu-tcp", loopbackAddress(port), "--json", "read" });
    // Stopped before the comparisons, because a failing QCOMPARE returns from the method on the
    // spot.
    socat.terminate();
    socat.waitForFinished();
    QCOMPARE(run.status, 0);
    // Anchored at both ends, so the output must be this one line; just the time and the
    // milliseconds may vary.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{\"time\":\"[^\"]+\",\"station\":1,\"outcome\":\"answered\",\"ms\":\\d+,\"lux\":500,"
                                               "\"temperature\":23.45,\"humidity\":60,\"request\":\"01 03 00 00 00 03 05 CB\","
                                               "\"reply\":\"01 03 06 01 F4 09 29 17 70 4D 31\"\\}\n$"))
                 .match(run.out).hasMatch(),
             qPrintable(run.out + run.err));
}

void tst_Gateway::modbusTcpAgainstLibmodbus()
{
    const quint16 port = freePort();
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/modbusslave"), { "tcp", QString::number(port) });
    QVERIFY(server.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.readAllStandardError().contains("ready") || server.state() != QProcess::Running; }, kLongWait));
    QCOMPARE(server.state(), QProcess::Running);

    // Modbus TCP framing puts transaction 00 01, protocol 00 00 and a length in front and has no
    // CRC. The reply's length 00 09 counts the unit, the function, the byte count and six data
    // bytes.
    const LuxctlRun read = runLuxctl({ "--modbus-tcp", loopbackAddress(port), "--json", "read" });
    QCOMPARE(read.status, 0);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{\"time\":\"[^\"]+\",\"station\":1,\"outcome\":\"answered\",\"ms\":\\d+,\"lux\":500,"
                                               "\"temperature\":23.45,\"humidity\":60,\"request\":\"00 01 00 00 00 06 01 03 00 00 00 03\","
                                               "\"reply\":\"00 01 00 00 00 09 01 03 06 01 F4 09 29 17 70\"\\}\n$"))
                 .match(read.out).hasMatch(),
             qPrintable(read.out + read.err));

    // Writing and reading back are separate luxctl processes, so the 1200 can come back only from
    // the server.
    const LuxctlRun written = runLuxctl({ "--modbus-tcp", loopbackAddress(port), "param", "set", "offset", "1200" });
    QCOMPARE(written.status, 0);
    const LuxctlRun readBack = runLuxctl({ "--modbus-tcp", loopbackAddress(port), "param", "get", "offset" });
    QVERIFY2(readBack.out.startsWith(QStringLiteral("offset 1200  answered")), qPrintable(readBack.out));

    // The address read is no function a Modbus TCP server knows: refused, exit 3.
    const LuxctlRun refused = runLuxctl({ "--modbus-tcp", loopbackAddress(port), "--json", "address", "get" });
    // Exception 1 is Modbus's illegal function. Station 250 is FA on the wire, the unit that the
    // address query in simulatorOnTcp is sent to.
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.out.contains(QLatin1String("\"station\":250,\"outcome\":\"refused\",\"exception\":1,")), qPrintable(refused.out));
    server.kill();
    server.waitForFinished();
}

// A cut is an offset into kRtuAnswer, where a new segment starts. The end of the reply is not
// listed, since the test appends it.
void tst_Gateway::replySplitIntoSingleBytes_data()
{
    QTest::addColumn<QList<int>>("cuts");  // where the reply is cut into segments
    QTest::addColumn<int>("pauseMs");      // between segments
    QList<int> everyByte;
    for (int i = 1; i < kRtuAnswer.size(); ++i)
        everyByte << i;
    // Ten cuts, 1 to 10, make eleven segments of one byte, the last sent 20 ms after the first.
    QTest::newRow("single bytes, 2 ms apart") << everyByte << 2;
    // Longer than a serial adapter's gap: on a TCP stream the frame ends at its announced length.
    QTest::newRow("three segments, 25 ms apart") << QList<int>{ 5, 8 } << 25;
}

void tst_Gateway::replySplitIntoSingleBytes()
{
    QFETCH(QList<int>, cuts);
    QFETCH(int, pauseMs);
    FakeGateway gateway(8, [cuts, pauseMs](QTcpSocket &socket, const QByteArray &request, int) {
        // Any other request stays unanswered, so a wrong byte in luxctl's frame, CRC included,
        // fails the test.
        if (request != hex("01030000000305CB"))
            return;
        // With the reply's length appended, cuts 5 and 8 give the ends 5, 8 and 11: segments of 5,
        // 3 and 3 bytes.
        const QList<int> ends = cuts + QList<int>{ int(kRtuAnswer.size()) };
        int from = 0;
        for (qsizetype i = 0; i < ends.size(); ++i) {
            const QByteArray segment = kRtuAnswer.sliced(from, ends[i] - from);
            from = ends[i];
            // Delays count from the request, not from the previous segment, hence the
            // multiplication: 0, 25 and 50 ms for three segments. The socket is the timer's
            // context object, so a timer still pending when the socket is destroyed never touches
            // the captured reference.
            QTimer::singleShot(int(i) * pauseMs, Qt::PreciseTimer, &socket, [&socket, segment] {
                socket.write(segment);
                // Hands the bytes to the system now, so that they are not held in Qt's write
                // buffer and joined with the next segment.
                socket.flush();
            });
        }
    });
    const LuxctlRun run = runLuxctl({ "--rtu-tcp", loopbackAddress(gateway.port()), "--json", "read" });
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains(QLatin1String("\"outcome\":\"answered\",\"ms\":"))
                 && run.out.contains(QLatin1String("\"lux\":500,\"temperature\":23.45,\"humidity\":60,")),
             qPrintable(run.out + run.err));
}

// --port COM5 where the window assigned COM5 a gateway: the gateway, framed as it was assigned.
void tst_Gateway::portAssignedAGateway()
{
    FakeGateway rtu(8, [](QTcpSocket &socket, const QByteArray &, int) { socket.write(kRtuAnswer); });
    FakeGateway modbus(12, [](QTcpSocket &socket, const QByteArray &request, int) {
        // Echoes the request's first two bytes, the transaction number by which a Modbus TCP
        // client matches a reply to its request.
        socket.write(request.first(2) + hex("00000009 01 03 06 01F4 0929 1770"));
    });
    QTemporaryDir dir;
    QFile ini(dir.filePath("ports.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[ports]\nCOM5=rtu-tcp://%1\nCOM6=modbus-tcp://%2\n").arg(loopbackAddress(rtu.port()), loopbackAddress(modbus.port())).toLatin1());
    // Closing flushes the file, which luxctl reads from another process.
    ini.close();

    const LuxctlRun viaRtu = runLuxctl({ "--settings-dir", dir.path(), "--port", "COM5", "--json", "read" });
    QCOMPARE(viaRtu.status, 0);
    // Both gateways report lux 500, so the request shows which framing was used: here it ends in a
    // CRC, below it starts with the Modbus TCP header.
    QVERIFY2(viaRtu.out.contains(QLatin1String("\"lux\":500,")) && viaRtu.out.contains(QLatin1String("\"request\":\"01 03 00 00 00 03 05 CB\"")),
             qPrintable(viaRtu.out + viaRtu.err));
    const LuxctlRun viaModbus = runLuxctl({ "--settings-dir", dir.path(), "--port", "COM6", "--json", "read" });
    QCOMPARE(viaModbus.status, 0);
    QVERIFY2(viaModbus.out.contains(QLatin1String("\"lux\":500,")) && viaModbus.out.contains(QLatin1String("\"request\":\"00 01 00 00 00 06 01 03 00 00 00 03\"")),
             qPrintable(viaModbus.out + viaModbus.err));
}

void tst_Gateway::lateReplyBundledWithTheNext()
{
    // The first request's answer comes only with the second's, in one segment.
    FakeGateway gateway(12, [](QTcpSocket &socket, const QByteArray &request, int index) {
        // The index counts from 0, so this is the second request. The late reply carries
        // transaction 1 and the values 1, 2, 3; taking it for the second answer would show as lux
        // 1 instead of 500.
        if (index == 1)
            socket.write(hex("000100000009010306 0001 0002 0003") + hex("000200000009010306 01F4 0929 1770"));
        Q_UNUSED(request);
    });
    // The timeout is shorter than the interval, so the first exchange has ended unanswered before
    // the second request is due.
    const LuxctlRun run = runLuxctl({ "--modbus-tcp", loopbackAddress(gateway.port()), "--timeout", "200", "--json", "watch", "--interval", "300",
                                "--count", "2" });
    // One missing reply decides the status, although the second exchange is answered.
    QCOMPARE(run.status, 2);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains(QLatin1String("\"outcome\":\"unanswered\"")) && lines[0].contains(QLatin1String("\"request\":\"00 01 ")), qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(QLatin1String("\"outcome\":\"answered\"")) && lines[1].contains(QLatin1String("\"lux\":500,"))
                 && lines[1].contains(QLatin1String("\"reply\":\"00 02 00 00 00 09 01 03 06 01 F4 09 29 17 70\"")),
             qPrintable(lines[1]));
}

void tst_Gateway::connectionFailures_data()
{
    QTest::addColumn<QString>("kind"); // refused, silent
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // Just the start of the message: the test appends the address and a newline. An empty error
    // makes it check standard output instead.
    QTest::newRow("nobody listens") << "refused" << 1 << QString::fromUtf8("luxctl: 连接被拒绝：");
    QTest::newRow("accepts, never answers") << "silent" << 2 << QString();
}

void tst_Gateway::connectionFailures()
{
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(QString, error);
    FakeGateway silent(8, [](QTcpSocket &, const QByteArray &, int) {});
    // A free port has no listener, so the connection is refused. The silent gateway exists in both
    // rows but is addressed in one.
    const quint16 port = kind == QLatin1String("refused") ? freePort() : silent.port();
    for (const char *framing : { "--rtu-tcp", "--modbus-tcp" }) {
        const LuxctlRun run = runLuxctl({ QString::fromLatin1(framing), loopbackAddress(port), "--timeout", "200", "--json", "read" });
        QCOMPARE(run.status, status);
        if (!error.isEmpty()) {
            // No exchange took place, so nothing is printed on standard output even with --json.
            QCOMPARE(run.err, error + loopbackAddress(port) + QLatin1Char('\n'));
            QCOMPARE(run.out, QString());
        } else {
            QVERIFY2(run.out.contains(QLatin1String("\"outcome\":\"unanswered\",\"ms\":")), qPrintable(run.out));
        }
    }
}

// The gateway hangs up once: a one-shot read says so and ends; a watch counts the ticks it could
// not ask as disconnected, connects again by itself and goes on.
void tst_Gateway::connectionDroppedMidLoop()
{
    // Makes the hang-up happen once, whatever index later requests carry. Declared before the
    // gateway, whose handler keeps a reference to it.
    bool hungUp = false;
    FakeGateway gateway(8, [&hungUp](QTcpSocket &socket, const QByteArray &, int index) {
        if (index == 3 && !hungUp) {
            hungUp = true;
            socket.disconnectFromHost();
            return;
        }
        socket.write(kRtuAnswer);
    });
    const QString lost = QString::fromUtf8("连接已断开：") + loopbackAddress(gateway.port());
    const LuxctlRun run = runLuxctl({ "--rtu-tcp", loopbackAddress(gateway.port()), "--json", "watch", "--interval", "200", "--count", "15" });
    QCOMPARE(run.status, 1); // the worst exchange: one the line was not there for
    QStringList outcomes;
    static const QRegularExpression outcome(QStringLiteral("\"outcome\":\"(\\w+)\""));
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        outcomes << outcome.match(line).captured(1);
    QCOMPARE(outcomes.size(), 15);
    // Indexes 0 to 2 are answered; the fourth request, index 3, meets the hang-up.
    QCOMPARE(outcomes.mid(0, 4), QStringList({ "answered", "answered", "answered", "disconnected" }));
    // The first answer after the drop, or -1 if there is none, which the next check rejects.
    const qsizetype back = outcomes.indexOf(QStringLiteral("answered"), 4);
    QVERIFY2(back > 3, qPrintable(outcomes.join(' ')));
    // One unbroken outage is required: with back at 6, entries 4 and 5 must be disconnected and 6
    // to 14 answered.
    for (qsizetype i = 4; i < outcomes.size(); ++i)
        QCOMPARE(outcomes[i], i < back ? QStringLiteral("disconnected") : QStringLiteral("answered"));
    QVERIFY2(run.err.startsWith(QStringLiteral("luxctl: ") + lost + QString::fromUtf8("，正在重试…\nluxctl: 已重新连接 ")), qPrintable(run.err));


    // The one-shot case: this gateway closes on the first request, and read must end with status 1
    // instead of retrying.
    FakeGateway hangsUp(8, [](QTcpSocket &socket, const QByteArray &, int) { socket.disconnectFromHost(); });
    const LuxctlRun read = runLuxctl({ "--rtu-tcp", loopbackAddress(hangsUp.port()), "read" });
    QCOMPARE(read.status, 1);
    QVERIFY2(QRegularExpression(QStringLiteral("^disconnected \\d+ ms\n$")).match(read.out).hasMatch(), qPrintable(read.out));
    QCOMPARE(read.err, QString::fromUtf8("luxctl: 连接已断开：") + loopbackAddress(hangsUp.port()) + QLatin1Char('\n'));
}

// luxsim as a Modbus TCP server, read by mbpoll and luxctl; as a transparent serial server, whose
// pushed frames luxctl hears.
void tst_Gateway::simulatorOnTcp()
{
    const quint16 modbusPort = freePort();
    const quint16 rtuPort = freePort();
    QProcess modbus;
    QProcess rtu;
    const QString luxsim = QCoreApplication::applicationDirPath() + QStringLiteral("/luxsim");
    modbus.start(luxsim, { "--steady", "--modbus-tcp", QString::number(modbusPort) });
    rtu.start(luxsim, { "--steady", "--interval-unit", "50", "--rtu-tcp", QString::number(rtuPort) });
    QByteArray said;
    QVERIFY(QTest::qWaitFor([&] { return (said += modbus.readAllStandardOutput()).contains("listening on"); }, kLongWait));
    // Without this, the first simulator's "listening on" would satisfy the wait for the second.
    said.clear();
    QVERIFY(QTest::qWaitFor([&] { return (said += rtu.readAllStandardOutput()).contains("listening on"); }, kLongWait));

    QProcess mbpoll;
    // -0 makes the references start at zero and -1 polls once. mbpoll prints raw registers, hence
    // 2345 and 6000 below where luxctl shows 23.45 and 60.
    mbpoll.start(QStringLiteral("mbpoll"), { "-m", "tcp", "-p", QString::number(modbusPort), "-a", "1", "-r", "0", "-c", "3", "-0", "-1",
                                             "127.0.0.1" });
    QVERIFY(QTest::qWaitFor([&] { return mbpoll.state() == QProcess::NotRunning; }, kLongWait));
    const QString polled = QString::fromUtf8(mbpoll.readAllStandardOutput());
    QCOMPARE(mbpoll.exitCode(), 0);
    QVERIFY2(polled.contains(QLatin1String("[0]: \t500\n[1]: \t2345\n[2]: \t6000\n")), qPrintable(polled));

    // Function 25 hex, which the libmodbus server refuses, is answered by the simulator: the last
    // byte of the reply is the address, 1.
    const LuxctlRun read = runLuxctl({ "--modbus-tcp", loopbackAddress(modbusPort), "--json", "address", "get" });
    QCOMPARE(read.status, 0);
    QVERIFY2(read.out.contains(QLatin1String("\"address\":1,\"request\":\"00 01 00 00 00 06 FA 25 02 00 00 01\","
                                             "\"reply\":\"00 01 00 00 00 04 FA 25 01 01\"")),
             qPrintable(read.out));

    // The mode is written by a run that has ended before listen connects.
    QCOMPARE(runLuxctl({ "--rtu-tcp", loopbackAddress(rtuPort), "param", "set", "mode", "2" }).status, 0);
    const LuxctlRun listen = runLuxctl({ "--rtu-tcp", loopbackAddress(rtuPort), "--json", "listen", "--count", "2" });
    QCOMPARE(listen.status, 0);
    // A pushed frame answers no request, so the line goes from the outcome straight to lux,
    // without milliseconds or a request.
    QCOMPARE(listen.out.count(QLatin1String("\"outcome\":\"answered\",\"lux\":500,\"temperature\":23.45,\"humidity\":60,"
                                            "\"reply\":\"01 03 06 01 F4 09 29 17 70 4D 31\"}")),
             2);
    // A Modbus TCP server passes on nothing pushed: listen is refused rather than left waiting.
    const LuxctlRun refused = runLuxctl({ "--modbus-tcp", loopbackAddress(modbusPort), "listen" });
    // Status 1 rather than 3: luxctl itself turns the command down, no device sent an exception.
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains(QString::fromUtf8("--rtu-tcp 可以")), qPrintable(refused.err));
    // Both are told to stop before either is waited for, so they shut down side by side.
    modbus.terminate();
    rtu.terminate();
    modbus.waitForFinished();
    rtu.waitForFinished();
}

// Creates a QCoreApplication, so no display is needed; the waits and applicationDirPath depend on
// it.
QTEST_GUILESS_MAIN(tst_Gateway)
#include "tst_gateway.moc"
