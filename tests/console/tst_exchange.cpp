// The request half of every exchange: for each kind, the bytes on the line, the exchange state,
// the trace and the indicator; and both sequences on a closed port.
#include "consolefixture.h"
#include "pseudoterminal.h"

#include <QPushButton>
#include <QTest>

class tst_Exchange : public QObject
{
    Q_OBJECT
private slots:
    void requestKinds_data();
    void requestKinds();
    void indicatorIsRedAtStartEvenWithPortOpen();
    void lateBytesAreDroppedBeforeWriting();
    void sequenceAOnClosedPort();
    void sequenceBOnClosedPort();
    void activeUploadArmingSendsNothing();
    void crcIgnoresOldTail();
    void everyButtonOnARealLine();
};

using Action = std::function<void(ConsoleUi &)>;
Q_DECLARE_METATYPE(Action)

void tst_Exchange::requestKinds_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("written"); // as txtCommand shows it; the same bytes go out
    QTest::addColumn<int>("replyLen");
    QTest::addColumn<int>("paramIndex");
    QTest::addColumn<QString>("indicator");

    QTest::newRow("single measurement, start-up fields")
        << Action([](ConsoleUi &w) { w.comDoOnce->click(); }) << "01 03 00 00 00 03 05 CB " << 11
        << 0 << "ImgYellow";
    QTest::newRow("single measurement, 24 registers from address 2")
        << Action([](ConsoleUi &w) {
               w.txtStationID->setText("2");
               w.txtDataLength->setText("24");
               w.comDoOnce->click();
           })
        << "02 03 00 00 00 18 45 F3 " << 53 << 0 << "ImgYellow";
    // A station beyond 247 is refused (tst_inputs), never sent as the broadcast 0.
    QTest::newRow("single measurement, station 247, the highest")
        << Action([](ConsoleUi &w) {
               w.txtStationID->setText("247");
               w.comDoOnce->click();
           })
        << "F7 03 00 00 00 03 11 5D " << 11 << 0 << "ImgYellow";
    QTest::newRow("single measurement, function rounds half to even")
        << Action([](ConsoleUi &w) {
               w.txtFunID->setText("4.5");
               w.txtStartID->setText("2.9");
               w.comDoOnce->click();
           })
        << "01 04 00 02 00 03 11 CB " << 11 << 0 << "ImgYellow";
    QTest::newRow("parameter read, row 2")
        << Action([](ConsoleUi &w) { w.cmdREAD[2]->click(); }) << "01 03 00 06 00 01 64 0B " << 7
        << 2 << "ImgYellow";
    QTest::newRow("parameter read, row 3 from register 10")
        << Action([](ConsoleUi &w) {
               w.txtStartID->setText("10");
               w.cmdREAD[3]->click();
           })
        << "01 03 00 11 00 01 D4 0F " << 7 << 3 << "ImgYellow";
    QTest::newRow("parameter write, row 0")
        << Action([](ConsoleUi &w) { w.cmdSet[0]->click(); }) << "01 06 0A 04 27 10 D1 EF " << 6
        << 0 << "ImgYellow";
    QTest::newRow("address change 1 to 5")
        << Action([](ConsoleUi &w) {
               w.txtSetID[1]->setText("5");
               w.cmdChangeID->click();
           })
        << "01 06 0B 00 00 05 4B ED " << 6 << 0 << "ImgYellow";
    QTest::newRow("address read, whatever the fields hold")
        << Action([](ConsoleUi &w) {
               w.txtStationID->setText("x");
               w.txtSetID[0]->setText("y");
               w.cmdReadAdd->click();
           })
        << "FA 25 02 00 00 01 99 FE " << 7 << 0 << "ImgYellow";
}

void tst_Exchange::requestKinds()
{
    QFETCH(Action, action);
    QFETCH(QString, written);
    QFETCH(int, replyLen);
    QFETCH(int, paramIndex);
    QFETCH(QString, indicator);

    ConsoleFixture f;
    f.start();
    action(f.ui);
    QTRY_COMPARE(f.comm.written, QList<QByteArray>{ QByteArray::fromHex(written.toLatin1()) });
    QCOMPARE(int(f.state().ReplyLen), replyLen);
    QCOMPARE(int(f.state().ParamIndex), paramIndex);
    QCOMPARE(f.ui.txtCommand->text(), written);
    QCOMPARE(f.ui.frontIndicator()->objectName(), indicator);
    QVERIFY(f.seam.boxes.isEmpty());
}

void tst_Exchange::indicatorIsRedAtStartEvenWithPortOpen()
{
    ConsoleFixture f;
    f.start();
    QVERIFY(f.comm.portOpen());
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
}

void tst_Exchange::lateBytesAreDroppedBeforeWriting()
{
    ConsoleFixture f;
    f.start();
    f.comm.receive("late reply bytes");
    f.comm.log.clear();
    f.ui.comDoOnce->click();
    QTRY_COMPARE(f.comm.log, (QStringList{ "discard", "write" }));
}

void tst_Exchange::sequenceAOnClosedPort()
{
    ConsoleFixture f;
    f.startClosed();
    f.ui.txtCommand->setText("previous");
    QVERIFY(f.state().PortReady); // the port choice at start-up sets it even when the open failed
    f.ui.cmdREAD[1]->click();
    QCOMPARE(f.seam.texts(), QStringList{ "打开串口出错，请确定串口是否已被占用" });
    QCOMPARE(f.seam.boxes[0].title, QStringLiteral("TQ4812光照度传感器随机软件"));
    QVERIFY(!f.state().PortReady);
    QVERIFY(f.quiet());
    QVERIFY(f.comm.written.isEmpty());
    QVERIFY(!f.comm.log.contains("write"));
    QCOMPARE(f.ui.txtCommand->text(), QStringLiteral("previous"));
    QCOMPARE(int(f.state().ReplyLen), 11);
    QCOMPARE(int(f.state().ParamIndex), 1); // set before the port test
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
}

void tst_Exchange::sequenceBOnClosedPort()
{
    ConsoleFixture f;
    f.startClosed();
    QVERIFY(f.state().PortReady);
    f.ui.imgConnected->raise();
    f.ui.cmdReadAdd->click();
    QVERIFY(f.seam.boxes.isEmpty());
    QVERIFY(f.quiet());
    QVERIFY(f.comm.written.isEmpty());
    QCOMPARE(f.ui.txtCommand->text(), QStringLiteral("FA 25 02 00 00 01 99 FE "));
    QCOMPARE(int(f.state().ReplyLen), 7);
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
    QVERIFY(f.state().PortReady); // left as it was, where sequence A clears it
}

void tst_Exchange::activeUploadArmingSendsNothing()
{
    ConsoleFixture f;
    f.start();
    f.ui.cmdSet[1]->click(); // leaves ReplyLen 6
    QTRY_COMPARE(f.comm.written.size(), 1);
    f.comm.receive(f.lastWritten()); // echoed: the write is over
    f.comm.written.clear();
    f.comm.log.clear();
    const QString trace = f.ui.txtCommand->text();
    QLabel *front = f.ui.frontIndicator();
    f.ui.Command1->click();
    QVERIFY(f.comm.log.isEmpty());
    QVERIFY(f.quiet());
    QVERIFY(f.comm.written.isEmpty());
    QCOMPARE(int(f.state().ReplyLen), 11);
    QCOMPARE(f.ui.txtCommand->text(), trace);
    QCOMPARE(f.ui.frontIndicator(), front);

    // A pushed three-register frame now decodes all three values.
    f.comm.receive(QByteArray::fromHex("01030601F4092917704D31"));
    QCOMPARE(f.ui.txtValue[2]->text(), QStringLiteral("60"));
}

void tst_Exchange::crcIgnoresOldTail()
{
    ConsoleFixture f;
    std::array<quint8, 8> a{ 0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00 };
    std::array<quint8, 8> b{ 0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0xAA, 0x55 };
    f.window.Crc16(a, 5);
    const std::pair first{ f.state().HiByte, f.state().LoByte };
    f.window.Crc16(b, 5);
    QCOMPARE(std::pair(f.state().HiByte, f.state().LoByte), first);
    QCOMPARE(first, std::pair(quint8(0x05), quint8(0xCB)));
    QCOMPARE(f.window.FormatHex(0x0A), QStringLiteral("0A"));
}

void tst_Exchange::everyButtonOnARealLine()
{
    LinkedTerminal line(5);
    QVERIFY(line.linked);
    PseudoTerminal &pty = line.pty;
    RealConsole console(line.dir.path(), 5);
    console.window.setResponseTimeout(100); // nobody answers here
    const ConsoleUi &w = console.ui;
    w.txtSetID[1]->setText("5");
    const QList<std::pair<QPushButton *, QByteArray>> buttons = {
        { w.comDoOnce, QByteArray::fromHex("01030000000305CB") },
        { w.cmdREAD[0], QByteArray::fromHex("010300040001C5CB") },
        { w.cmdREAD[3], QByteArray::fromHex("01030007000135CB") },
        { w.cmdSet[0], QByteArray::fromHex("01060A042710D1EF") },
        { w.cmdSet[1], QByteArray::fromHex("01060A0500009A13") },
        { w.cmdSet[2], QByteArray::fromHex("01060A060001ABD3") },
        { w.cmdSet[3], QByteArray::fromHex("01060A070001FA13") },
        { w.cmdChangeID, QByteArray::fromHex("01060B0000054BED") },
        { w.cmdReadAdd, QByteArray::fromHex("FA250200000199FE") },
    };
    for (const auto &[button, bytes] : buttons) {
        QTRY_VERIFY(console.master.isIdle());
        button->click();
        QCOMPARE(pty.read(8), bytes);
    }
    // Nothing more went out, no stray bytes and no second copy: the next request is the very next
    // thing on the line.
    QTRY_VERIFY(console.master.isIdle());
    w.comDoOnce->click();
    QCOMPARE(pty.read(8), QByteArray::fromHex("01030000000305CB"));
    QVERIFY(console.seam.boxes.isEmpty());
}

QTEST_MAIN(tst_Exchange)
#include "tst_exchange.moc"
