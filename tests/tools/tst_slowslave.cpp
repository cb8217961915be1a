// The window against a libmodbus RTU slave that takes 80 ms to answer, joined to it by a socat
// pseudo-terminal pair: a 50 ms loop waits its turn, and a broadcast write is applied and shown
// as broadcast.
#include "consolefixture.h"
#include "socatline.h"

#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using socatline::startLine;
using socatline::startSlave;

// Drives the real console window over a serial line to a separate slave process and judges it by
// the exchanges its master reports. Each test builds the line, then the slave, then the console,
// and a spy on exchangeEnded gathers the results. One test runs a loop faster than the slave can
// answer; the other writes to station 0 and reads the value back from station 1.
class tst_SlowSlave : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A failure here keeps Qt Test from running the other slots, which all need the line.
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            QFAIL("socat is not installed (scripts/setup installs it for ./test)");
    }
    void loopNeverTalksOverTheSlave();
    void broadcastWriteIsAppliedAndShown();
};

void tst_SlowSlave::loopNeverTalksOverTheSlave()
{
    // Declared first, so it is destroyed last, after the line, slave and console that were given
    // its path.
    QTemporaryDir dir;
    const auto line = startLine(dir.path(), QStringLiteral("COM1"));
    QVERIFY(line);
    const auto slave = startSlave(dir.path(), QStringLiteral("80"));
    QVERIFY(slave);
    RealConsole console(dir.path(), 1);
    bool open = false;
    int overlaps = 0;
    // Adds 1 when an exchange starts while the one before is still open, so a single overlap
    // leaves the count above 0.
    connect(&console.master, &lux::ModbusMaster::exchangeStarted, this, [&] { overlaps += open; open = true; });
    connect(&console.master, &lux::ModbusMaster::exchangeEnded, this, [&] { open = false; });
    QSignalSpy ended(&console.master, &lux::ModbusMaster::exchangeEnded);

    console.ui.txtTimerSet->setText("50");
    console.ui.cmdOneM->click();
    // About two seconds of the loop at the slave's pace.
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 20, 60000);
    console.ui.cmdStopOnce->click();
    // Stopping the loop can leave a request unanswered; wait for it to end so that the spy holds
    // its result too.
    QTRY_VERIFY_WITH_TIMEOUT(console.master.isIdle(), 5000);

    QCOMPARE(overlaps, 0);
    for (const QList<QVariant> &args : ended) {
        const auto exchange = args.at(0).value<lux::Exchange>();
        QCOMPARE(exchange.outcome, lux::Outcome::Answered);
        QCOMPARE(exchange.registers, (QList<quint16>{ 500, 2345, 6000 }));
        // Every answer outlasts the 50 ms tick, so ticks did fall due during exchanges.
        QVERIFY2(exchange.responseMs >= 80, qPrintable(QString::number(exchange.responseMs)));
    }
    // Register 1 holds hundredths: 2345 is shown as 23.45.
    QCOMPARE(console.ui.txtValue[1]->text(), QStringLiteral("23.45"));
}

void tst_SlowSlave::broadcastWriteIsAppliedAndShown()
{
    QTemporaryDir dir;
    const auto line = startLine(dir.path(), QStringLiteral("COM1"));
    QVERIFY(line);
    const auto slave = startSlave(dir.path(), QStringLiteral("0"));
    QVERIFY(slave);
    RealConsole console(dir.path(), 1);
    QSignalSpy ended(&console.master, &lux::ModbusMaster::exchangeEnded);

    console.ui.txtStationID->setText("0");
    console.ui.txtsetValue[3]->setText("1234");
    console.ui.cmdSet[3]->click();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    // Station 00, function 06, register 0A07, value 04D2 (1234), then the CRC.
    QCOMPARE(ended.last().at(0).value<lux::Exchange>().request, QByteArray::fromHex("00060A0704D2B89F"));
    QCOMPARE(ended.last().at(0).value<lux::Exchange>().outcome, lux::Outcome::Broadcast);
    QCOMPARE(console.ui.frontIndicator(), console.ui.imgConnected);

    // The slave applied it: station 1 reads it back.
    console.ui.txtStationID->setText("1");
    // Emptied so that the 1234 checked below can only come from the read.
    console.ui.txtsetValue[3]->clear();
    console.ui.cmdREAD[3]->click();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 5000);
    QCOMPARE(ended.last().at(0).value<lux::Exchange>().outcome, lux::Outcome::Answered);
    QCOMPARE(console.ui.txtsetValue[3]->text(), QStringLiteral("1234"));
}

QTEST_MAIN(tst_SlowSlave)
#include "tst_slowslave.moc"
