// The master over a transport without a line: how each exchange ends, whatever the shape and
// timing of the answer, and that it never writes while an exchange is open.
#include "master/modbusmaster.h"
#include "serial/bytetransport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using lux::Outcome;
using lux::RequestKind;

Q_DECLARE_METATYPE(lux::RequestKind)
Q_DECLARE_METATYPE(lux::Outcome)
using Arrivals = QList<std::pair<int, QByteArray>>;
Q_DECLARE_METATYPE(Arrivals)

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

class FakeTransport final : public ByteTransport
{
public:
    bool isOpen() const override { return open; }
    void write(QByteArrayView frame) override
    {
        written << frame.toByteArray();
        writeTimes << clock.elapsed();
        if (onWrite)
            onWrite(frame.toByteArray());
    }
    void discardInput() override { ++discards; }
    int lineRate() const override { return rate; }
    void close() override { open = false; }
    bool isStream() const override { return stream; }
    void reopen() override
    {
        ++reopens;
        if (reopensAfter >= 0 && reopens > reopensAfter) {
            open = true;
            emit reopened();
        }
    }

    void deliver(const QByteArray &bytes) { emit received(bytes); }
    void drop()
    {
        open = false;
        emit lost();
    }

    bool open = true;
    bool stream = false;
    int rate = 9600;
    int discards = 0;
    int reopens = 0;
    int reopensAfter = -1; // attempts that fail before one succeeds; -1: none does
    QList<QByteArray> written;
    QList<qint64> writeTimes;
    QElapsedTimer clock;
    std::function<void(const QByteArray &)> onWrite;
};

// The far end: each (milliseconds after the write, bytes) delivered in turn. Each is timed from
// the delivery before it, so a slow machine may widen a gap but never close it.
void deliverFrom(FakeTransport &line, Arrivals arrivals, int previousMs)
{
    if (arrivals.isEmpty())
        return;
    const auto [atMs, bytes] = arrivals.takeFirst();
    QTimer::singleShot(atMs - previousMs, Qt::PreciseTimer, &line, [&line, bytes, arrivals, atMs] {
        line.deliver(bytes);
        deliverFrom(line, arrivals, atMs);
    });
}

void arriveAfterWrite(FakeTransport &line, Arrivals arrivals)
{
    line.onWrite = [&line, arrivals](const QByteArray &) { deliverFrom(line, arrivals, 0); };
}

// The far end: answers each request with the given pieces, `delayMs` after it was written and
// `pauseMs` apart.
void answerWith(FakeTransport &line, QList<QByteArray> pieces, int delayMs, int pauseMs)
{
    line.onWrite = [&line, pieces, delayMs, pauseMs](const QByteArray &) {
        int at = delayMs;
        for (const QByteArray &piece : pieces) {
            QTimer::singleShot(at, &line, [&line, piece] { line.deliver(piece); });
            at += pauseMs;
        }
    };
}

lux::Exchange endedAt(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(0).value<lux::Exchange>();
}

} // namespace

class tst_Master : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<lux::Exchange>(); }
    void outcome_data();
    void outcome();
    void broadcastReadsRefused();
    void oneRequestOnTheLine();
    void gapBeforeEveryWrite_data();
    void gapBeforeEveryWrite();
    void broadcastEndsAfterTurnaround();
    void timerFiredEarlyWaitsForTheRest_data();
    void timerFiredEarlyWaitsForTheRest();
    void uploadsOnlyWhileListening();
    void lineLost();
    void cancelledRequestNeverGoesOut();
    void modbusTcp_data();
    void modbusTcp();
    void reconnectsEverySecondWithoutBurst();
    void echoingAdapter_data();
    void echoingAdapter();
    void boundedByTheFraming_data();
    void boundedByTheFraming();
};

void tst_Master::outcome_data()
{
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("stream"); // a TCP connection rather than a serial line
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("exception");
    QTest::addColumn<QString>("first"); // the first register decoded (an address read's address)
    QTest::addColumn<QList<QByteArray>>("strays"); // frames set aside as nobody's

    const auto M = RequestKind::Measurement;
    const QByteArray measure = hex("01030000000305CB");
    const QByteArray answer = hex("01030601F4092917704D31");
    const QByteArray measure5 = hex("050300000003044F");
    const QByteArray answer5 = hex("05030601F4092917707FF1");
    const QByteArray answer4 = hex("0403060000000000001E25");
    const QList<QByteArray> none;

    QTest::newRow("whole") << M << measure << false << Arrivals{ { 5, answer } } << Outcome::Answered << 0 << "500" << none;
    QTest::newRow("in pieces, 2 ms apart") << M << measure << false
                                           << Arrivals{ { 5, answer.first(1) }, { 7, answer.sliced(1, 4) }, { 9, answer.sliced(5) } }
                                           << Outcome::Answered << 0 << "500" << none;
    QTest::newRow("late, within the timeout") << M << measure << false << Arrivals{ { 150, answer } } << Outcome::Answered << 0 << "500" << none;
    QTest::newRow("never") << M << measure << false << Arrivals{} << Outcome::Unanswered << 0 << QString() << none;
    QTest::newRow("after the timeout") << M << measure << false << Arrivals{ { 400, answer } } << Outcome::Unanswered << 0 << QString() << none;
    QTest::newRow("exception 02") << M << measure << false << Arrivals{ { 5, hex("018302C0F1") } } << Outcome::Refused << 2 << QString() << none;
    QTest::newRow("short, then silent") << M << measure << false << Arrivals{ { 5, answer.first(6) } } << Outcome::Garbled << 0 << QString() << none;
    QTest::newRow("wrong CRC") << M << measure << false << Arrivals{ { 5, hex("01030601F4092917704D32") } } << Outcome::Garbled << 0 << QString() << none;
    QTest::newRow("function 2, 3 inputs") << M << hex("010200000003380B") << false << Arrivals{ { 5, hex("01020105618B") } } << Outcome::Answered << 0 << QString() << none;
    QTest::newRow("function 1, 3 coils") << M << hex("0101000000037C0B") << false << Arrivals{ { 5, hex("01010105918B") } } << Outcome::Answered << 0 << QString() << none;
    QTest::newRow("function 5, its echo") << M << hex("01050000FF008C3A") << false << Arrivals{ { 5, hex("01050000FF008C3A") } } << Outcome::Answered << 0 << QString() << none;
    QTest::newRow("function 15, start and quantity") << M << hex("010F0000000315CA") << false << Arrivals{ { 5, hex("010F0000000315CA") } } << Outcome::Answered << 0 << QString() << none;
    QTest::newRow("unknown function, judged at the silence") << M << hex("014100000001FC05") << false << Arrivals{ { 5, hex("0141020000AC3C") } } << Outcome::Answered << 0 << QString() << none;
    QTest::newRow("address read, one byte") << RequestKind::AddressRead << hex("FA250200000199FE") << false << Arrivals{ { 5, hex("FA250123617E") } } << Outcome::Answered << 0 << "35" << none;
    QTest::newRow("address read, two bytes") << RequestKind::AddressRead << hex("FA250200000199FE") << false << Arrivals{ { 5, hex("FA250200231701") } } << Outcome::Answered << 0 << "35" << none;
    QTest::newRow("parameter write, echo differs") << RequestKind::ParameterWrite << hex("01060A042710D1EF") << false << Arrivals{ { 5, hex("01060A042711102F") } } << Outcome::Mismatched << 0 << QString() << none;

    // A frame from another station or for another function is no answer: set aside, and the
    // response timeout keeps running for the station asked.
    QTest::newRow("station 4's late answer, then station 5's") << M << measure5 << false
        << Arrivals{ { 50, answer4 }, { 100, answer5 } } << Outcome::Answered << 0 << "500" << QList{ answer4 };
    QTest::newRow("both in one read") << M << measure5 << false
        << Arrivals{ { 50, answer4 + answer5 } } << Outcome::Answered << 0 << "500" << QList{ answer4 };
    QTest::newRow("only station 4's") << M << measure5 << false
        << Arrivals{ { 50, answer4 } } << Outcome::Unanswered << 0 << QString() << QList{ answer4 };
    QTest::newRow("another station's exception") << M << measure5 << false
        << Arrivals{ { 20, hex("018302C0F1") }, { 60, answer5 } } << Outcome::Answered << 0 << "500" << QList{ hex("018302C0F1") };
    QTest::newRow("another function code, then the answer") << M << measure5 << false
        << Arrivals{ { 20, hex("05060A042710D06B") }, { 60, answer5 } } << Outcome::Answered << 0 << "500" << QList{ hex("05060A042710D06B") };

    // A stream's frame ends at the length it announces, however it is split; a serial line's at
    // the silence.
    QTest::newRow("TCP: segments 30 ms apart") << M << measure << true
        << Arrivals{ { 5, answer.first(5) }, { 35, answer.sliced(5, 3) }, { 65, answer.sliced(8) } } << Outcome::Answered << 0 << "500" << none;
    QTest::newRow("TCP: another station's answer, then the one asked") << M << measure5 << true
        << Arrivals{ { 5, answer4.first(4) }, { 35, answer4.sliced(4) + answer5.first(3) }, { 65, answer5.sliced(3) } }
        << Outcome::Answered << 0 << "500" << QList{ answer4 };
    QTest::newRow("TCP: cut short") << M << measure << true << Arrivals{ { 5, answer.first(6) } } << Outcome::Garbled << 0 << QString() << none;
    QTest::newRow("serial: a 30 ms hole") << M << measure << false
        << Arrivals{ { 5, answer.first(5) }, { 35, answer.sliced(5) } } << Outcome::Garbled << 0 << QString() << none;
}

void tst_Master::outcome()
{
    QFETCH(RequestKind, kind);
    QFETCH(QByteArray, request);
    QFETCH(bool, stream);
    QFETCH(Arrivals, arrivals);
    QFETCH(Outcome, outcome);
    QFETCH(int, exception);
    QFETCH(QString, first);
    QFETCH(QList<QByteArray>, strays);

    FakeTransport line;
    line.stream = stream;
    lux::ModbusMaster master(line);
    master.setResponseTimeout(300);
    arriveAfterWrite(line, arrivals);
    QSignalSpy started(&master, &lux::ModbusMaster::exchangeStarted);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);

    const quint64 id = master.send(kind, request);
    QVERIFY(id != 0);
    // Nothing is written or told before send() returns.
    QVERIFY(line.written.isEmpty());
    QCOMPARE(started.size(), 0);
    QTRY_COMPARE(line.written, QList{ request });
    QTRY_VERIFY_WITH_TIMEOUT(master.isIdle(), 5000);
    // Bytes after the end (the rest of a reply cut by a hole) are nobody's too.
    QTRY_COMPARE(ended.size(), strays.size() + 1 + (outcome == Outcome::Garbled && arrivals.size() > 1 && !stream));
    for (qsizetype i = 0; i < strays.size(); ++i) {
        QCOMPARE(endedAt(ended, int(i)).outcome, Outcome::Unsolicited);
        QCOMPARE(endedAt(ended, int(i)).reply, strays[i]);
    }
    const lux::Exchange exchange = endedAt(ended, int(strays.size()));
    QCOMPARE(exchange.id, id);
    QCOMPARE(exchange.outcome, outcome);
    QCOMPARE(int(exchange.exceptionCode), exception);
    QCOMPARE(exchange.registers.isEmpty() ? QString() : QString::number(exchange.registers.first()), first);
    // Unanswered although a frame came: it names the station whose frame came instead.
    QCOMPARE(exchange.strayStation, outcome == Outcome::Unanswered && !strays.isEmpty() ? int(quint8(strays.last()[0])) : -1);
    if (outcome == Outcome::Unanswered)
        QVERIFY(exchange.responseMs >= 300);
    else if (!arrivals.isEmpty())
        QVERIFY(exchange.responseMs >= arrivals.first().first);
}

// Station 0 is the broadcast: every device applies a write and none answers, so a read there is
// refused by the master itself: nothing queued, nothing written, nothing told.
void tst_Master::broadcastReadsRefused()
{
    FakeTransport line;
    lux::ModbusMaster master(line);
    QSignalSpy started(&master, &lux::ModbusMaster::exchangeStarted);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    for (const char *read : { "000300000003", "000400000003", "000100000003", "FF" }) {
        QByteArray frame = hex(read);
        frame[0] = 0;
        QCOMPARE(master.send(RequestKind::Measurement, frame), quint64(0));
    }
    QVERIFY(master.isIdle());
    // A broadcast write goes out (functions 5, 6, 15, 16).
    QVERIFY(master.send(RequestKind::ParameterWrite, hex("00060A0704D2B89F")) != 0);
    QTRY_COMPARE(line.written, QList{ hex("00060A0704D2B89F") });
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(endedAt(ended, 0).outcome, Outcome::Broadcast);
    QCOMPARE(started.size(), 1);
}

// Three requests queued at once against a sensor that takes 30 ms: each goes out only after the
// one before it has ended, and every one is answered.
void tst_Master::oneRequestOnTheLine()
{
    FakeTransport line;
    lux::ModbusMaster master(line);
    answerWith(line, { hex("01030601F4092917704D31") }, 30, 0);
    bool open = false;
    int overlaps = 0;
    connect(&master, &lux::ModbusMaster::exchangeStarted, this, [&] { overlaps += open; open = true; });
    connect(&master, &lux::ModbusMaster::exchangeEnded, this, [&] { open = false; });
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);

    for (int i = 0; i < 3; ++i)
        master.send(RequestKind::Measurement, hex("01030000000305CB"));
    QTRY_COMPARE(line.written.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 3, 10000);
    QCOMPARE(line.written.size(), 3);
    QCOMPARE(overlaps, 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(endedAt(ended, i).outcome, Outcome::Answered);
}

void tst_Master::gapBeforeEveryWrite_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("gapMs");
    // 3.5 characters of 10 bits, rounded up to the millisecond.
    QTest::newRow("4800") << 4800 << 8;
    QTest::newRow("9600") << 9600 << 4;
    QTest::newRow("19200") << 19200 << 2;
    QTest::newRow("115200: 1.75 ms") << 115200 << 2;
}

void tst_Master::gapBeforeEveryWrite()
{
    QFETCH(int, baud);
    QFETCH(int, gapMs);
    QCOMPARE(lux::ModbusMaster::frameGapMs(baud), gapMs);

    FakeTransport line;
    line.rate = baud;
    line.clock.start();
    lux::ModbusMaster master(line);
    qint64 answeredAt = -1;
    line.onWrite = [&](const QByteArray &) {
        QTimer::singleShot(1, &line, [&] {
            if (answeredAt < 0)
                answeredAt = line.clock.elapsed();
            line.deliver(hex("01030601F4092917704D31"));
        });
    };
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    QTRY_COMPARE(line.written.size(), 2);
    QVERIFY2(line.writeTimes[1] - answeredAt >= gapMs,
             qPrintable(QStringLiteral("%1 ms after the answer").arg(line.writeTimes[1] - answeredAt)));
}

// Station 0: every device applies it, none answers. The exchange ends as broadcast after the
// turnaround delay, and the next request goes out then.
void tst_Master::broadcastEndsAfterTurnaround()
{
    FakeTransport line;
    line.clock.start();
    lux::ModbusMaster master(line);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    master.send(RequestKind::ParameterWrite, hex("00060A0704D2B89F"));
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    QTRY_COMPARE(line.written.size(), 1);
    QVERIFY(ended.wait(5000));
    QCOMPARE(endedAt(ended, 0).outcome, Outcome::Broadcast);
    QVERIFY(endedAt(ended, 0).responseMs >= lux::ModbusMaster::kBroadcastTurnaround);
    QTRY_COMPARE(line.written.size(), 2);
    QVERIFY(line.writeTimes[1] >= lux::ModbusMaster::kBroadcastTurnaround);
}

void tst_Master::timerFiredEarlyWaitsForTheRest_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("response timeout") << hex("01030000000305CB") << "responseTimer" << 300 << Outcome::Unanswered;
    QTest::newRow("broadcast turnaround") << hex("00060A0704D2B89F") << "turnaroundTimer"
                                          << lux::ModbusMaster::kBroadcastTurnaround << Outcome::Broadcast;
}

// A timer may fire before its interval (wine's do, by up to 4 ms): the exchange still lasts the
// whole interval, and the next one's interval is not shortened by the rest waited for.
void tst_Master::timerFiredEarlyWaitsForTheRest()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, timer);
    QFETCH(int, intervalMs);
    QFETCH(Outcome, outcome);

    FakeTransport line;
    lux::ModbusMaster master(line);
    master.setResponseTimeout(300);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    auto *fired = master.findChild<QTimer *>(timer);
    QVERIFY(fired);
    for (int round = 0; round < 2; ++round) {
        const quint64 id = master.send(RequestKind::Measurement, request);
        QTRY_COMPARE(line.written.size(), round + 1);
        QVERIFY(fired->isActive());
        // Fired long before its time, at once and again two thirds of the way.
        QVERIFY(QMetaObject::invokeMethod(fired, "timeout"));
        QCOMPARE(ended.size(), round);
        QVERIFY(master.isPending(id));
        QTimer::singleShot(intervalMs * 2 / 3, fired, [fired] { QMetaObject::invokeMethod(fired, "timeout"); });
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), round + 1, 5000);
        const lux::Exchange exchange = endedAt(ended, round);
        QCOMPARE(exchange.id, id);
        QCOMPARE(exchange.outcome, outcome);
        QVERIFY2(exchange.responseMs >= intervalMs, qPrintable(QStringLiteral("ended after %1 ms").arg(exchange.responseMs)));
    }
    QCOMPARE(master.responseTimeout(), 300);
}

void tst_Master::uploadsOnlyWhileListening()
{
    FakeTransport line;
    lux::ModbusMaster master(line);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    const QByteArray frame = hex("01030601F4092917704D31");

    line.deliver(frame);
    // Bytes nobody asked for make one frame once the line falls silent.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(endedAt(ended, 0).outcome, Outcome::Unsolicited);
    QCOMPARE(endedAt(ended, 0).reply, frame);

    master.setListening(true);
    line.deliver(frame + hex("02030601F40929177059C1")); // two pushed frames in one read
    QCOMPARE(ended.size(), 3);
    QCOMPARE(endedAt(ended, 1).kind, RequestKind::Upload);
    QCOMPARE(endedAt(ended, 1).outcome, Outcome::Answered);
    QCOMPARE(endedAt(ended, 1).registers, (QList<quint16>{ 500, 2345, 6000 }));
    QCOMPARE(endedAt(ended, 2).station, quint8(2));
    QCOMPARE(endedAt(ended, 2).outcome, Outcome::Answered);
}

void tst_Master::lineLost()
{
    FakeTransport line;
    lux::ModbusMaster master(line);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    QTRY_COMPARE(line.written.size(), 1);
    line.drop();
    // The one on the line ends at once; the queued one finds the port closed and writes nothing.
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(endedAt(ended, 0).outcome, Outcome::Disconnected);
    QCOMPARE(endedAt(ended, 1).outcome, Outcome::Disconnected);
    QCOMPARE(line.written.size(), 1);
}

void tst_Master::cancelledRequestNeverGoesOut()
{
    FakeTransport line;
    lux::ModbusMaster master(line);
    master.setResponseTimeout(50);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    const quint64 second = master.send(RequestKind::Measurement, hex("02030000000305F8"));
    QVERIFY(master.isPending(second));
    master.cancel(second);
    QVERIFY(!master.isPending(second));
    QVERIFY(ended.wait(5000));
    QTRY_VERIFY(master.isIdle());
    QCOMPARE(line.written, QList{ hex("01030000000305CB") });
}


// Modbus TCP: the request goes out in an MBAP frame with the next transaction id; the reply is
// judged once its length is in, however it is split, and only the one with that id is taken.
void tst_Master::modbusTcp_data()
{
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("exception");
    QTest::addColumn<QString>("lux");
    QTest::addColumn<int>("strays"); // frames set aside as nobody's

    const auto M = RequestKind::Measurement;
    // Transaction 1 on a fresh master; protocol 0; length 9: unit, function, byte count, 3 registers.
    const QByteArray answer = hex("000100000009010306 01F4 0929 1770");
    QList<QByteArray> bytes;
    for (const char byte : answer)
        bytes << QByteArray(1, byte);

    QTest::newRow("whole") << M << QList{ answer } << Outcome::Answered << 0 << "500" << 0;
    QTest::newRow("one byte per segment") << M << bytes << Outcome::Answered << 0 << "500" << 0;
    QTest::newRow("an earlier transaction first, in the same segment")
        << M << QList{ hex("00FF00000009010306 0000 0000 0000") + answer } << Outcome::Answered << 0 << "500" << 1;
    QTest::newRow("exception 02") << M << QList{ hex("000100000003018302") } << Outcome::Refused << 2 << QString() << 0;
    QTest::newRow("address read refused by the gateway") << RequestKind::AddressRead << QList{ hex("0001000000 03FAA501") }
                                                         << Outcome::Refused << 1 << QString() << 0;
    QTest::newRow("another unit id: set aside") << M << QList{ hex("000100000009020306 01F4 0929 1770") } << Outcome::Unanswered << 0 << QString() << 1;
    QTest::newRow("another unit id, then the one asked")
        << M << QList{ hex("000100000009020306 0000 0000 0000"), answer } << Outcome::Answered << 0 << "500" << 1;
    QTest::newRow("protocol not 0") << M << QList{ hex("000100010009010306 01F4 0929 1770") } << Outcome::Garbled << 0 << QString() << 0;
    QTest::newRow("cut short, then nothing") << M << QList{ answer.first(10) } << Outcome::Garbled << 0 << QString() << 0;
    QTest::newRow("a byte count that does not fit") << M << QList{ hex("000100000008010306 01F4 0929 17") } << Outcome::Garbled << 0 << QString() << 0;
    QTest::newRow("nothing") << M << QList<QByteArray>{} << Outcome::Unanswered << 0 << QString() << 0;
    // The gateway did answer, with a header that announces no unit and function.
    QTest::newRow("length 0") << M << QList{ hex("000100000000") } << Outcome::Garbled << 0 << QString() << 0;
    QTest::newRow("length 1") << M << QList{ hex("00010000000101") } << Outcome::Garbled << 0 << QString() << 0;
    QTest::newRow("length past the largest frame")
        << M << QList{ hex("000100000100010306 01F4 0929 1770") } << Outcome::Garbled << 0 << QString() << 0;
}

void tst_Master::modbusTcp()
{
    QFETCH(RequestKind, kind);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(Outcome, outcome);
    QFETCH(int, exception);
    QFETCH(QString, lux);
    QFETCH(int, strays);

    FakeTransport line;
    line.rate = 0;
    lux::ModbusMaster master(line);
    master.setFraming(lux::Framing::Mbap);
    master.setResponseTimeout(300);
    answerWith(line, pieces, 5, 2);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);

    const bool addressRead = kind == RequestKind::AddressRead;
    master.send(kind, addressRead ? hex("FA250200000199FE") : hex("01030000000305CB"));
    QTRY_COMPARE(line.written, QList{ addressRead ? hex("000100000006FA2502000001") : hex("000100000006010300000003") });
    QTRY_VERIFY_WITH_TIMEOUT(master.isIdle(), 5000);
    QCOMPARE(ended.count(), strays + 1);
    for (int i = 0; i < strays; ++i)
        QCOMPARE(endedAt(ended, i).outcome, Outcome::Unsolicited);
    const lux::Exchange exchange = endedAt(ended, strays);
    QCOMPARE(exchange.framing, lux::Framing::Mbap);
    QCOMPARE(exchange.outcome, outcome);
    QCOMPARE(int(exchange.exceptionCode), exception);
    QCOMPARE(exchange.registers.isEmpty() ? QString() : QString::number(exchange.registers.first()), lux);
    if (outcome == Outcome::Answered)
        QCOMPARE(exchange.registers, (QList<quint16>{ 500, 2345, 6000 }));

    // The next request carries the next transaction id.
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    QTRY_COMPARE(line.written.size(), 2);
    QCOMPARE(line.written.last(), hex("000200000006010300000003"));
}

// A lost line is tried again at the interval until it is back; what was asked meanwhile ended as
// Disconnected and is not written later in a burst.
void tst_Master::echoingAdapter_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("echo");
    QTest::addColumn<QByteArray>("reply");

    const QByteArray request = hex("01030000000305CB");
    const QByteArray answer = hex("01030601F4092917704D31");
    QTest::newRow("on: echo and answer in one read") << true << QList{ request + answer } << Outcome::Answered << request << answer;
    QTest::newRow("on: echo split, then the answer")
        << true << QList{ request.first(3), request.sliced(3), answer } << Outcome::Answered << request << answer;
    QTest::newRow("on: the echo's tail with the answer")
        << true << QList{ request.first(5), request.sliced(5) + answer } << Outcome::Answered << request << answer;
    QTest::newRow("on: an adapter that does not echo") << true << QList{ answer } << Outcome::Answered << QByteArray() << answer;
    QTest::newRow("on: the echo, then silence") << true << QList{ request } << Outcome::Unanswered << request << QByteArray();
    QTest::newRow("on: a mangled echo is no echo")
        << true << QList{ hex("0103000000FF") } << Outcome::Garbled << QByteArray() << hex("0103000000FF");
    QTest::newRow("on: the request's head alone, then silence")
        << true << QList{ hex("0103") } << Outcome::Garbled << QByteArray() << hex("0103");
    QTest::newRow("off: the echo is taken for the reply") << false << QList{ request + answer } << Outcome::Garbled << QByteArray() << QByteArray(request + answer);
}

// An adapter that hears its own transmission: with echo cancelling on, the request's bytes are
// taken off the front however they are split, and the answer behind them is judged as ever.
void tst_Master::echoingAdapter()
{
    QFETCH(bool, cancel);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, echo);
    QFETCH(QByteArray, reply);

    FakeTransport line;
    lux::ModbusMaster master(line);
    master.setResponseTimeout(300);
    master.setEchoCancel(cancel);
    answerWith(line, pieces, 0, 5);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    QVERIFY(ended.wait(5000));
    const lux::Exchange exchange = endedAt(ended, 0);
    QCOMPARE(exchange.outcome, outcome);
    QCOMPARE(exchange.echo, echo);
    QCOMPARE(exchange.reply, reply);
    if (outcome == Outcome::Answered)
        QCOMPARE(exchange.registers.value(0), quint16(500));
}

void tst_Master::boundedByTheFraming_data()
{
    QTest::addColumn<bool>("mbap");
    QTest::addColumn<bool>("asked");          // a request on the line, or bytes nobody asked for
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<qint64>("dropped");

    const QByteArray noise(300, '\x55');
    const QByteArray answer = hex("01030601F4092917704D31");
    const QByteArray mbapAnswer = hex("000100000009010306 01F4 0929 1770");
    QTest::newRow("rtu: 300 bytes in one read") << false << true << QList{ noise } << Outcome::Garbled
                                               << QByteArray(256, '\x55') << qint64(44);
    QTest::newRow("rtu: 200 and 200") << false << true << QList{ noise.first(200), noise.first(200) }
                                     << Outcome::Garbled << QByteArray(256, '\x55') << qint64(144);
    QTest::newRow("rtu: a valid answer repeated, 330 bytes") << false << true << QList{ answer.repeated(30) }
                                                            << Outcome::Garbled << answer.repeated(30).first(256)
                                                            << qint64(74);
    QTest::newRow("rtu: exactly 256 bytes stay one frame") << false << true << QList{ noise.first(256) }
                                                          << Outcome::Garbled << QByteArray(256, '\x55') << qint64(0);
    QTest::newRow("mbap: 300 bytes of a valid answer repeated")
        << true << true << QList{ mbapAnswer.repeated(20).first(300) } << Outcome::Garbled
        << mbapAnswer.repeated(20).first(260) << qint64(40);
    QTest::newRow("rtu: 5000 bytes nobody asked for") << false << false << QList{ noise.repeated(10), noise.repeated(7).first(2000) }
                                                     << Outcome::Unsolicited << QByteArray(256, '\x55') << qint64(2744);
}

// No exchange keeps more than the largest frame of its framing, however much arrives: what
// overflows ends it as garbled, counted, and said once by bytesDropped().
void tst_Master::boundedByTheFraming()
{
    QFETCH(bool, mbap);
    QFETCH(bool, asked);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, kept);
    QFETCH(qint64, dropped);

    FakeTransport line;
    line.rate = mbap ? 0 : 9600;
    lux::ModbusMaster master(line);
    master.setFraming(mbap ? lux::Framing::Mbap : lux::Framing::Rtu);
    master.setResponseTimeout(300);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    QSignalSpy said(&master, &lux::ModbusMaster::bytesDropped);
    if (asked) {
        answerWith(line, pieces, 0, 0);
        master.send(RequestKind::Measurement, hex("01030000000305CB"));
    } else {
        for (const QByteArray &piece : pieces)
            line.deliver(piece);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 1, 5000);
    const lux::Exchange exchange = endedAt(ended, 0);
    QCOMPARE(exchange.outcome, outcome);
    QCOMPARE(exchange.reply, kept);
    QCOMPARE(exchange.dropped, dropped);
    if (dropped > 0) {
        // The first drop is said at once, the rest within the second after it.
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 5000);
        qint64 total = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                total = 0;
                for (const QList<QVariant> &report : said)
                    total += report.at(0).toLongLong();
                return total >= dropped;
            }(),
            5000);
        QVERIFY(said.size() <= 2);
    } else {
        QCOMPARE(said.size(), 0);
    }
}

void tst_Master::reconnectsEverySecondWithoutBurst()
{
    FakeTransport line;
    line.reopensAfter = 2;
    lux::ModbusMaster master(line);
    master.setReconnectInterval(50);
    QSignalSpy ended(&master, &lux::ModbusMaster::exchangeEnded);
    QSignalSpy lost(&master, &lux::ModbusMaster::lineLost);
    QSignalSpy restored(&master, &lux::ModbusMaster::lineRestored);

    line.drop();
    QCOMPARE(lost.size(), 1);
    QVERIFY(master.isLineDown());
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(endedAt(ended, 0).outcome, Outcome::Disconnected);

    QTRY_COMPARE_WITH_TIMEOUT(restored.size(), 1, 10000);
    QCOMPARE(line.reopens, 3);
    QVERIFY(!master.isLineDown());
    QVERIFY(line.written.isEmpty());
    QCOMPARE(lost.size(), 1); // one loss, however many attempts

    answerWith(line, { hex("01030601F4092917704D31") }, 1, 0);
    master.send(RequestKind::Measurement, hex("01030000000305CB"));
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(endedAt(ended, 1).outcome, Outcome::Answered);
    QCOMPARE(line.written.size(), 1);
    QCOMPARE(line.reopens, 3); // nothing tried once it was back

    // Opened again by its owner (the operator chose the port) before an attempt succeeded: that
    // is the line back too.
    line.reopensAfter = -1;
    line.drop();
    QCOMPARE(lost.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(line.reopens >= 4, 10000);
    line.open = true;
    QTRY_COMPARE_WITH_TIMEOUT(restored.size(), 2, 10000);
    QVERIFY(!master.isLineDown());
}

QTEST_MAIN(tst_Master)
#include "tst_master.moc"
