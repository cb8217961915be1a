// The silence timer: never fires before its wait, once per start, and not at all once stopped.
#include "master/linetimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
// Lets the event loop run until a second timer, started now, has fired `after` later.
void runFor(std::chrono::microseconds after)
{
    LineTimer reference;
    QSignalSpy done(&reference, &LineTimer::timeout);
    reference.start(after);
    QVERIFY(done.wait(5000));
}
} // namespace

class tst_LineTimer : public QObject
{
    Q_OBJECT
private slots:
    void firesOnceAfterTheWait_data();
    void firesOnceAfterTheWait();
    void stopAndRestart();
};

void tst_LineTimer::firesOnceAfterTheWait_data()
{
    QTest::addColumn<int>("waitUs");
    QTest::newRow("none") << 0;
    QTest::newRow("100 us: less than the timer wakes early") << 100;
    QTest::newRow("300 us: just more than it wakes early") << 300;
    QTest::newRow("1.75 ms: the gap above 19200 baud") << 1750;
    QTest::newRow("3.646 ms: 3.5 characters at 9600") << 3646;
    QTest::newRow("20 ms") << 20000;
}

void tst_LineTimer::firesOnceAfterTheWait()
{
    QFETCH(int, waitUs);
    LineTimer timer;
    QSignalSpy fired(&timer, &LineTimer::timeout);
    QElapsedTimer clock;
    qint64 firedAtNs = -1;
    connect(&timer, &LineTimer::timeout, this, [&] { firedAtNs = clock.nsecsElapsed(); });
    clock.start();
    timer.start(std::chrono::microseconds(waitUs));
    QVERIFY(timer.isActive());
    QTRY_COMPARE(fired.size(), 1);
    QVERIFY2(firedAtNs >= waitUs * 1000LL, qPrintable(QStringLiteral("after %1 us").arg(firedAtNs / 1000)));
    QVERIFY(!timer.isActive());
    // Single-shot: twice the wait later there is still one.
    runFor(std::chrono::microseconds(2 * waitUs + 5000));
    QCOMPARE(fired.size(), 1);
}

void tst_LineTimer::stopAndRestart()
{
    LineTimer timer;
    QSignalSpy fired(&timer, &LineTimer::timeout);
    timer.start(2ms);
    timer.stop();
    QVERIFY(!timer.isActive());
    // Started again: timed from the second start, and fired once.
    QElapsedTimer clock;
    timer.start(1ms);
    clock.start();
    timer.start(10ms);
    QTRY_COMPARE(fired.size(), 1);
    QVERIFY2(clock.nsecsElapsed() >= 10'000'000, qPrintable(QStringLiteral("after %1 us").arg(clock.nsecsElapsed() / 1000)));
    // A stop after the deadline passed unseen (the event loop busy) leaves nothing to fire.
    timer.start(1ms);
    QElapsedTimer busy;
    busy.start();
    while (busy.nsecsElapsed() < 3'000'000) {
    }
    timer.stop();
    runFor(20ms);
    QCOMPARE(fired.size(), 1);
}

QTEST_MAIN(tst_LineTimer)
#include "tst_linetimer.moc"
