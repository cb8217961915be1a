// Every exchange ends in one outcome the operator can see: the lamp, the fields, the trace and the
// value the window publishes for whoever listens.
#include "consolefixture.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(lux::Outcome)

class tst_Outcomes : public QObject
{
    Q_OBJECT
private slots:
    void outcomes_data();
    void outcomes();
    void addressChangeEchoGivesTheNewAddress();
    void loopWaitsForASlowSensor();
    void newRequestKeepsItsOwnTrace();
    void armingLeavesTheOpenRequestAlone();
    void broadcastIsNotAFailure();
    void bytesNobodyAskedForDecodeIntoNoField();
    void floodOfStraysShownAtItsNewest();
    void uploadFramesJudgedOneByOne();
    void publishedValueCarriesTheWholeExchange();
};

using Action = std::function<void(ConsoleUi &)>;
Q_DECLARE_METATYPE(Action)

namespace {
lux::Exchange lastEnded(const QSignalSpy &spy)
{
    return spy.isEmpty() ? lux::Exchange{} : spy.last().at(0).value<lux::Exchange>();
}
} // namespace

void tst_Outcomes::outcomes_data()
{
    QTest::addColumn<Action>("request");
    QTest::addColumn<QString>("reply"); // as the trace shows it; empty: the sensor stays silent
    QTest::addColumn<lux::Outcome>("outcome");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("lux");       // txtValue(0) afterwards
    QTest::addColumn<QString>("parameter"); // txtsetValue(1) afterwards
    QTest::addColumn<QString>("indicator");

    const Action once = [](ConsoleUi &w) { w.comDoOnce->click(); };
    const Action write = [](ConsoleUi &w) {
        w.txtsetValue[1]->setText("2");
        w.cmdSet[1]->click();
    };
    const QString red = "imgNotConnected";

    QTest::newRow("measurement answered") << once << " 01 03 06 01 F4 09 29 17 70 4D 31"
                                          << lux::Outcome::Answered << 0 << "500" << "0.00" << "imgConnected";
    QTest::newRow("measurement refused") << once << " 01 83 02 C0 F1"
                                         << lux::Outcome::Refused << 2 << "0" << "0.00" << red;
    QTest::newRow("measurement with a wrong CRC") << once << " 01 03 06 01 F4 09 29 17 70 4D 32"
                                                  << lux::Outcome::Garbled << 0 << "0" << "0.00" << red;
    QTest::newRow("measurement cut short") << once << " 01 03 06 01 F4 09"
                                           << lux::Outcome::Garbled << 0 << "0" << "0.00" << red;
    // Set aside: a late answer to an earlier request, or a second device; the wait runs on.
    QTest::newRow("measurement from another station") << once << " 02 03 06 01 F4 09 29 17 70 59 C1"
                                                      << lux::Outcome::Unanswered << 0 << "0" << "0.00" << red;
    QTest::newRow("measurement unanswered") << once << ""
                                            << lux::Outcome::Unanswered << 0 << "0" << "0.00" << red;
    QTest::newRow("write confirmed by its echo") << write << " 01 06 0A 05 00 02 1B D2"
                                                 << lux::Outcome::Answered << 0 << "0" << "2" << "imgConnected";
    QTest::newRow("write refused keeps the box, lamp red") << write << " 01 86 02 C3 A1"
                                                           << lux::Outcome::Refused << 2 << "0" << "2" << red;
    QTest::newRow("write unanswered is not green") << write << ""
                                                   << lux::Outcome::Unanswered << 0 << "0" << "2" << red;
}

void tst_Outcomes::outcomes()
{
    QFETCH(Action, request);
    QFETCH(QString, reply);
    QFETCH(lux::Outcome, outcome);
    QFETCH(int, code);
    QFETCH(QString, lux);
    QFETCH(QString, parameter);
    QFETCH(QString, indicator);

    ConsoleFixture f;
    f.start();
    f.window.setResponseTimeout(100);
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    request(f.ui);
    QCOMPARE(f.ui.frontIndicator(), f.ui.ImgYellow); // awaited, writes included
    const QByteArray bytes = QByteArray::fromHex(reply.toLatin1());
    if (!bytes.isEmpty())
        QVERIFY(f.comm.answer(bytes));
    const bool setAside = outcome == lux::Outcome::Unanswered && !bytes.isEmpty();
    QTRY_COMPARE(ended.size(), setAside ? 2 : 1);

    const lux::Exchange exchange = lastEnded(ended);
    QCOMPARE(exchange.outcome, outcome);
    QCOMPARE(int(exchange.exceptionCode), code);
    QCOMPARE(exchange.reply, setAside ? QByteArray() : bytes);
    QCOMPARE(exchange.strayStation, setAside ? int(quint8(bytes[0])) : -1);
    QCOMPARE(f.ui.txtState->toPlainText(), reply); // every byte, whole
    QCOMPARE(f.ui.txtValue[0]->text(), lux);
    // A measurement's boxes turn black only when an answer refreshed them; writes never touch them.
    const bool measured = exchange.kind == lux::RequestKind::Measurement;
    QCOMPARE(f.foreColour(0), measured && outcome != lux::Outcome::Answered ? QColor(Qt::red) : QColor(Qt::black));
    QCOMPARE(f.ui.txtsetValue[1]->text(), parameter);
    QCOMPARE(f.ui.frontIndicator()->objectName(), indicator);
    QVERIFY(f.seam.boxes.isEmpty()); // no box for any outcome
}

void tst_Outcomes::addressChangeEchoGivesTheNewAddress()
{
    ConsoleFixture f;
    f.start();
    f.ui.txtSetID[1]->setText("5");
    f.ui.cmdChangeID->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("01060B0000054BED")));
    QCOMPARE(f.ui.txtSetID[0]->text(), QStringLiteral("5"));
    QCOMPARE(f.ui.txtStationID->text(), QStringLiteral("5"));
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgConnected);
    f.ui.comDoOnce->click();
    QTRY_COMPARE(f.comm.written.size(), 2);
    QTRY_COMPARE(f.lastWritten(), QByteArray::fromHex("050300000003044F")); // the next query asks station 5
}

// A 50 ms loop against a sensor that answers in 80 ms: each tick waits for the answer before
// its request goes out, so every request is answered and none is written over another.
void tst_Outcomes::loopWaitsForASlowSensor()
{
    ConsoleFixture f;
    f.start();
    f.comm.onOutput = [&f](const QByteArray &) {
        QTimer::singleShot(80, &f.comm, [&f] { f.comm.receive(QByteArray::fromHex("01030601F4092917704D31")); });
    };
    bool open = false;
    int overlaps = 0;
    connect(&f.master, &lux::ModbusMaster::exchangeStarted, this, [&] { overlaps += open; open = true; });
    connect(&f.master, &lux::ModbusMaster::exchangeEnded, this, [&] { open = false; });
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    QSignalSpy overrun(&f.window, &frmMain::loopOverrun);

    f.ui.txtTimerSet->setText("50");
    f.ui.cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() >= 6, 10000);
    f.ui.cmdStopOnce->click();
    QTRY_VERIFY(f.master.isIdle()); // a tick's request may still wait for the line
    const int answers = int(ended.size());

    QCOMPARE(overlaps, 0);
    for (const QList<QVariant> &args : ended) {
        const auto exchange = args.at(0).value<lux::Exchange>();
        QCOMPARE(exchange.outcome, lux::Outcome::Answered);
        QVERIFY2(exchange.responseMs >= 80, qPrintable(QString::number(exchange.responseMs)));
    }
    // 循环 counts the ticks that sent; the error count starts at 1 and adds one per answer.
    QTRY_COMPARE(f.comm.written.size(), answers);
    QCOMPARE(f.ui.lblCounter->text(), QString::number(answers + 1));
    QCOMPARE(f.ui.lblErrCounter->text(), QString::number(answers + 1));
    QCOMPARE(overrun.size(), 1);
    QVERIFY(f.seam.boxes.isEmpty());
}

// A request made while the last one waits for the line to fall silent: the older exchange ends
// first, but its bytes are not written back over the new request's emptied trace.
void tst_Outcomes::newRequestKeepsItsOwnTrace()
{
    ConsoleFixture f;
    f.start();
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    f.ui.comDoOnce->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("018302"))); // the start of an exception frame, then nothing
    f.ui.comDoOnce->click();
    QTRY_COMPARE(f.comm.written.size(), 2);
    QCOMPARE(lastEnded(ended).outcome, lux::Outcome::Garbled);
    QCOMPARE(f.ui.txtState->toPlainText(), QString());
    QCOMPARE(f.ui.frontIndicator(), f.ui.ImgYellow);
}

// 主动上传模式 while a request is on the line: the lamp is left as it is, the request's late
// answer ends it as one exchange, and what comes after it is the sensor's upload.
void tst_Outcomes::armingLeavesTheOpenRequestAlone()
{
    ConsoleFixture f;
    f.start();
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    f.ui.comDoOnce->click();
    QTRY_COMPARE(f.comm.written.size(), 1);
    f.ui.Command1->click();
    QCOMPARE(f.ui.frontIndicator(), f.ui.ImgYellow);
    QVERIFY(ended.isEmpty());

    f.comm.receive(QByteArray::fromHex("01030601F4092917704D31"));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(lastEnded(ended).kind, lux::RequestKind::Measurement);
    QCOMPARE(lastEnded(ended).outcome, lux::Outcome::Answered);
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgConnected);

    f.comm.receive(QByteArray::fromHex("010306000A092917706534"));
    QCOMPARE(ended.size(), 2);
    QCOMPARE(lastEnded(ended).kind, lux::RequestKind::Upload);
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("10"));
}

// Station 0: every sensor applies the write and none answers, as Modbus says.
void tst_Outcomes::broadcastIsNotAFailure()
{
    ConsoleFixture f;
    f.start();
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    f.ui.txtStationID->setText("0");
    f.ui.txtsetValue[3]->setText("1234");
    f.ui.cmdSet[3]->click();
    QTRY_COMPARE(f.lastWritten(), QByteArray::fromHex("00060A0704D2B89F"));
    QCOMPARE(f.ui.frontIndicator(), f.ui.ImgYellow);
    QVERIFY(ended.wait(5000));
    QCOMPARE(lastEnded(ended).outcome, lux::Outcome::Broadcast);
    QVERIFY(lastEnded(ended).responseMs < f.window.responseTimeout());
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgConnected);
}

void tst_Outcomes::bytesNobodyAskedForDecodeIntoNoField()
{
    ConsoleFixture f;
    f.start();
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    f.comm.receive(QByteArray::fromHex("01030601F4092917704D31"));
    // One frame once the line has fallen silent.
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(f.ui.txtState->toPlainText(), QStringLiteral(" 01 03 06 01 F4 09 29 17 70 4D 31"));
    QCOMPARE(f.ui.lblErrCounter->text(), QStringLiteral("1"));
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("0"));
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(lastEnded(ended).outcome, lux::Outcome::Unsolicited);
}

// Bytes nobody asked for in quick succession: each counted, the trace and the count following a
// moment later with the newest; a request of the window's own then clears the trace, and no held
// stray comes back over it.
void tst_Outcomes::floodOfStraysShownAtItsNewest()
{
    ConsoleFixture f;
    f.start();
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    f.comm.receive(QByteArray::fromHex("0A0B"));
    f.comm.receive(QByteArray::fromHex("0C0D"));
    f.comm.receive(QByteArray::fromHex("0E0F"));
    QCOMPARE(ended.size(), 3);
    QCOMPARE(f.state().EventCount, 3);
    QCOMPARE(f.ui.txtState->toPlainText(), QStringLiteral(" 0A 0B"));
    QCOMPARE(f.ui.lblErrCounter->text(), QStringLiteral("1"));
    QTRY_COMPARE(f.ui.txtState->toPlainText(), QStringLiteral(" 0E 0F"));
    QCOMPARE(f.ui.lblErrCounter->text(), QStringLiteral("3"));

    f.comm.receive(QByteArray::fromHex("1011"));
    f.comm.receive(QByteArray::fromHex("1213"));
    f.ui.comDoOnce->click();
    QCOMPARE(f.ui.txtState->toPlainText(), QString());
    QTRY_COMPARE(f.comm.written.size(), 1);
    // Unanswered: the request ends at its timeout, long after any hold.
    QTRY_COMPARE_WITH_TIMEOUT(lastEnded(ended).outcome, lux::Outcome::Unanswered, 10000);
    QCOMPARE(f.ui.txtState->toPlainText(), QString());
    QCOMPARE(f.ui.lblErrCounter->text(), QString::number(f.state().EventCount));
}

void tst_Outcomes::uploadFramesJudgedOneByOne()
{
    ConsoleFixture f;
    f.start();
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    f.ui.Command1->click();
    f.comm.receive(QByteArray::fromHex("01030601F4092917704D31"));
    QCOMPARE(f.ui.txtValue[1]->text(), QStringLiteral("23.45"));
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgConnected);

    // A corrupted frame changes no value and turns the lamp red.
    f.comm.receive(QByteArray::fromHex("01030601F50929177000"));
    f.comm.receive(QByteArray::fromHex("00"));
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(lastEnded(ended).outcome, lux::Outcome::Garbled);
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);

    // Two frames read together are two frames.
    f.comm.receive(QByteArray::fromHex("01030601F4092917704D31" "010306000A092917706534"));
    QTRY_COMPARE(ended.size(), 4);
    QCOMPARE(ended.at(2).at(0).value<lux::Exchange>().outcome, lux::Outcome::Answered);
    QCOMPARE(lastEnded(ended).outcome, lux::Outcome::Answered);
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("10"));
}

void tst_Outcomes::publishedValueCarriesTheWholeExchange()
{
    ConsoleFixture f;
    f.start();
    QSignalSpy started(&f.master, &lux::ModbusMaster::exchangeStarted);
    QSignalSpy ended(&f.master, &lux::ModbusMaster::exchangeEnded);
    f.ui.comDoOnce->click();
    QTRY_COMPARE(started.size(), 1);
    const auto opened = started.first().at(0).value<lux::Exchange>();
    QCOMPARE(opened.kind, lux::RequestKind::Measurement);
    QCOMPARE(opened.request, QByteArray::fromHex("01030000000305CB"));
    QCOMPARE(opened.outcome, lux::Outcome::Open);
    QVERIFY(opened.sentAt.isValid());

    f.comm.receive(QByteArray::fromHex("01030601F4FDE817704D31").left(9) + QByteArray::fromHex("0000"));
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(lastEnded(ended).outcome, lux::Outcome::Garbled); // not the frame it claims to be

    f.ui.comDoOnce->click();
    QTRY_COMPARE(f.comm.written.size(), 2);
    f.comm.receive(QByteArray::fromHex("01030601F4FDE817702EFD"));
    QCOMPARE(ended.size(), 2);
    const lux::Exchange exchange = lastEnded(ended);
    QCOMPARE(exchange.outcome, lux::Outcome::Answered);
    QCOMPARE(exchange.station, quint8(1));
    QCOMPARE(exchange.registers, (QList<quint16>{ 500, 65000, 6000 }));
    QCOMPARE(exchange.startRegister, quint16(0));
    QVERIFY(exchange.responseMs >= 0);
    QVERIFY(exchange.endedAt >= exchange.sentAt);
}

QTEST_MAIN(tst_Outcomes)
#include "tst_outcomes.moc"
