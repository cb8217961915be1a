// 单次, 循环, 停止 and the loop tick: field tests and their messages, the loop's counters and
// interval, and ticks that neither pile up boxes nor send on a closed port.
#include "consolefixture.h"

#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Presses the query, loop and stop buttons or calls loopTick() directly, then compares the bytes
// in f.comm.written, the message boxes recorded in f.seam and the window's state. Calling the tick
// by hand makes the number of ticks exact; only tickRefusedByFieldStopsLoop() relies on the
// running timer. Sending is not finished when a click or tick returns, so tests wait with
// QTRY_COMPARE for a frame and call quiet() before claiming that none was sent. Each test has its
// own fixture, so counters and the port state do not carry over.
class tst_Measurement : public QObject
{
    Q_OBJECT
private slots:
    void queryFieldTests_data();
    void queryFieldTests();
    void queryPaintsValuesRed();
    void loopStart_data();
    void loopStart();
    void refusedStartKeepsRunningLoop();
    void tickSendsAndCounts();
    void tickRepairsEmptyRegisterCount();
    void tickWrapsCounter();
    void ticksOnClosedPortShowOneMessage();
    void tickRefusedByFieldStopsLoop();
    void ticksWaitWhileABoxIsOpen();
    void stopLeavesExchange();
};

void tst_Measurement::queryFieldTests_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("message"); // empty: sent
    QTest::addColumn<int>("replyLen");

    // Station and function are both bad here, and the station's message is the one expected, so
    // the station is tested first. The "count before start" row fixes the order of the last two
    // fields in the same way.
    QTest::newRow("station letters") << "a" << "x" << "0" << "3" << "你输入的设备地址格式有误!" << 0;
    QTest::newRow("function empty") << "1" << "" << "0" << "3" << "你输入的功能码格式有误!" << 0;
    QTest::newRow("count before start") << "1" << "3" << "?" << "?" << "你输入的数据长度格式有误!" << 0;
    QTest::newRow("start letters") << "1" << "3" << "s" << "3" << "你输入的起始地址格式有误!" << 0;
    // The expected reply length is 5 + 2 x count: address, function, byte count and two checksum
    // bytes around two bytes per register. So 24 registers give 53 and 1 register gives 7.
    QTest::newRow("24 registers") << "1" << "3" << "0" << "24" << "" << 53;
    QTest::newRow("24.9 is 24") << "1" << "3" << "0" << "24.9" << "" << 53;
    QTest::newRow("25 refused") << "1" << "3" << "0" << "25" << "你输入的数据长度格式有误,正确的值应该为1-24!" << 0;
    QTest::newRow("1 register") << "1" << "3" << "0" << "1" << "" << 7;
    QTest::newRow("0.9 refused") << "1" << "3" << "0" << "0.9" << "你输入的数据长度格式有误,正确的值应该为1-24!" << 0;
    QTest::newRow("0 refused") << "1" << "3" << "0" << "0" << "你输入的数据长度格式有误,正确的值应该为1-24!" << 0;
    QTest::newRow("-3 refused") << "1" << "3" << "0" << "-3" << "你输入的数据长度格式有误,正确的值应该为1-24!" << 0;
    // A valid number far beyond any integer type. It must get the range message, not the format
    // one, and must not reach a conversion that would overflow.
    QTest::newRow("huge refused") << "1" << "3" << "0" << "1e300" << "你输入的数据长度格式有误,正确的值应该为1-24!" << 0;
}

void tst_Measurement::queryFieldTests()
{
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, start);
    QFETCH(QString, count);
    QFETCH(QString, message);
    QFETCH(int, replyLen);

    ConsoleFixture f;
    f.start();
    f.ui.txtStationID->setText(station);
    f.ui.txtFunID->setText(function);
    f.ui.txtStartID->setText(start);
    f.ui.txtDataLength->setText(count);
    f.ui.txtState->setPlainText("old trace");
    f.ui.comDoOnce->click();

    if (message.isEmpty()) {
        QVERIFY(f.seam.boxes.isEmpty());
        QTRY_COMPARE(f.comm.written.size(), 1);
        // An accepted query sets the expected length from the count and empties the trace. The
        // other branch checks that a refused one leaves all of this alone: the length stays 11,
        // which is 5 + 2 x 3, the old trace remains and the value stays black.
        QCOMPARE(int(f.state().ReplyLen), replyLen);
        QCOMPARE(f.ui.txtState->toPlainText(), QString());
    } else {
        QCOMPARE(f.seam.texts(), QStringList{ message });
        QCOMPARE(f.seam.boxes[0].title, QStringLiteral("TQ4812光照度传感器随机软件"));
        QVERIFY(f.quiet());
        QVERIFY(f.comm.written.isEmpty());
        QCOMPARE(int(f.state().ReplyLen), 11);
        QCOMPARE(f.ui.txtState->toPlainText(), QStringLiteral("old trace"));
        QCOMPARE(f.foreColour(0), QColor(Qt::black));
    }
}

void tst_Measurement::queryPaintsValuesRed()
{
    ConsoleFixture f;
    f.startClosed(); // no reply will come
    f.ui.comDoOnce->click();
    // The first three values turn red on the query itself, even though the port cannot be opened.
    // Only the colour changes; the old text stays.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(f.foreColour(i), QColor(Qt::red));
    QCOMPARE(f.foreColour(3), QColor(Qt::black));
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("0"));
}

void tst_Measurement::loopStart_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("timerInterval");
    QTest::newRow("50") << "50" << "" << 50;
    // The limits are not applied to the rounded value: 49.9 would round to 50 but is refused,
    // while 60000.9 is accepted and becomes 60001. Rounding is half to even, so 50.5 gives 50. The
    // 0 in the refused rows is not compared.
    QTest::newRow("50.5 half to even") << "50.5" << "" << 50;
    QTest::newRow("50.6") << "50.6" << "" << 51;
    QTest::newRow("60000") << "60000" << "" << 60000;
    QTest::newRow("60000.9") << "60000.9" << "" << 60001;
    QTest::newRow("49.9") << "49.9" << "你输入的定时时长格式有误，应该为数字，值范围为50-60000!" << 0;
    QTest::newRow("65536") << "65536" << "你输入的定时时长格式有误，应该为数字，值范围为50-60000!" << 0;
    QTest::newRow("not a number") << "x" << "你输入的定时时长格式有误，应该为数字，值范围为50-60000!" << 0;
}

void tst_Measurement::loopStart()
{
    QFETCH(QString, interval);
    QFETCH(QString, message);
    QFETCH(int, timerInterval);

    ConsoleFixture f;
    f.start();
    f.ui.lblCounter->setText("77");
    // Notifications counted before the start.
    f.comm.lose();
    QTRY_COMPARE(f.ui.lblErrCounter->text(), QStringLiteral("1"));
    f.comm.setPortOpen(true);
    // Start values other than 1, here 3 and the "77" above, make the restart visible.
    // lblErrCounter already shows 1 at this point, so it is EventCount that proves the reset.
    ConsoleProbe::presetEventCount(f.window, 3);
    f.ui.txtTimerSet->setText(interval);
    f.ui.cmdOneM->click();

    // The counters restart whether or not the interval is accepted.
    QCOMPARE(f.ui.lblCounter->text(), QStringLiteral("1"));
    QCOMPARE(f.ui.lblErrCounter->text(), QStringLiteral("1"));
    QCOMPARE(f.state().EventCount, 1);
    if (message.isEmpty()) {
        QVERIFY(f.seam.boxes.isEmpty());
        QVERIFY(f.ui.Timer2->isActive());
        QCOMPARE(f.ui.Timer2->interval(), timerInterval);
    } else {
        QCOMPARE(f.seam.texts(), QStringList{ message });
        QVERIFY(!f.ui.Timer2->isActive());
    }
    QVERIFY(f.quiet());
    QVERIFY(f.comm.written.isEmpty()); // the first query waits for the first tick
}

void tst_Measurement::refusedStartKeepsRunningLoop()
{
    ConsoleFixture f;
    f.start();
    f.ui.txtTimerSet->setText("200");
    f.ui.cmdOneM->click();
    f.ui.txtTimerSet->setText("10");
    f.ui.cmdOneM->click();
    QVERIFY(f.ui.Timer2->isActive());
    // A refused interval neither stops the running timer nor changes it: 10 is below the limit of
    // 50, so 200 stays in force.
    QCOMPARE(f.ui.Timer2->interval(), 200);
}

void tst_Measurement::tickSendsAndCounts()
{
    ConsoleFixture f;
    f.start();
    f.ui.cmdOneM->click();
    f.window.loopTick();
    f.settle();
    f.window.loopTick();
    QTRY_COMPARE(f.comm.written.size(), 2);
    // The start sets the counter to 1 and each of the two ticks adds one, giving 3 after two
    // queries.
    QCOMPARE(f.ui.lblCounter->text(), QStringLiteral("3"));
    QCOMPARE(f.comm.written.last(), QByteArray::fromHex("01030000000305CB"));
}

void tst_Measurement::tickRepairsEmptyRegisterCount()
{
    ConsoleFixture f;
    f.start();
    f.ui.txtDataLength->setText("");
    f.window.loopTick();
    // An empty count does not stop a tick with a message: "1" is written into the field and one
    // register is queried. The reply length of 7 and the 0001 in the frame follow from that.
    QCOMPARE(f.ui.txtDataLength->text(), QStringLiteral("1"));
    QCOMPARE(int(f.state().ReplyLen), 7);
    QTRY_COMPARE(f.lastWritten(), QByteArray::fromHex("010300000001840A"));
    QVERIFY(f.seam.boxes.isEmpty());
}

void tst_Measurement::tickWrapsCounter()
{
    ConsoleFixture f;
    f.start();
    // The wrap comes before the count. A value of 65536 is over the limit, goes to 0 and is
    // counted to 1, while 65535 is still within it and becomes 65536. The last case shows the wrap
    // alone: 70000 goes to 0 and stays there, because a tick without PortReady does not count.
    ConsoleProbe::presetLoopCount(f.window, 65536);
    f.window.loopTick();
    QCOMPARE(f.ui.lblCounter->text(), QStringLiteral("1"));
    f.settle();
    ConsoleProbe::presetLoopCount(f.window, 65535);
    f.window.loopTick();
    QCOMPARE(f.ui.lblCounter->text(), QStringLiteral("65536"));
    // Not ready (a query found the port closed): wrapped, but not counted, and nothing sent.
    f.comm.setPortOpen(false);
    f.window.queryOnce();
    QVERIFY(!f.state().PortReady);
    const qsizetype sent = f.comm.written.size();
    ConsoleProbe::presetLoopCount(f.window, 70000);
    f.window.loopTick();
    QCOMPARE(f.ui.lblCounter->text(), QStringLiteral("0"));
    QTRY_COMPARE(f.comm.written.size(), sent);
    QCOMPARE(f.seam.boxes.size(), 1); // the query's own box, none from the tick
}

void tst_Measurement::ticksOnClosedPortShowOneMessage()
{
    ConsoleFixture f;
    f.startClosed();
    QVERIFY(f.state().PortReady); // the port choice sets it even when the open failed
    f.ui.cmdOneM->click();
    // The first tick finds PortReady set, counts from 1 to 2, fails to open the port, shows the
    // message and clears PortReady. The other four see it cleared and do nothing, hence one box
    // and a counter of 2.
    for (int i = 0; i < 5; ++i)
        f.window.loopTick();
    QCOMPARE(f.seam.texts(), QStringList{ "打开串口出错，请确定串口是否已被占用" });
    QVERIFY(!f.state().PortReady);
    QCOMPARE(f.ui.lblCounter->text(), QStringLiteral("2"));
    QVERIFY(f.quiet());
    QVERIFY(f.comm.written.isEmpty());

    // Choosing the port again (now available) resumes sending by itself.
    f.comm.unavailablePorts.clear();
    // Emits the signal as if the operator had picked the entry. Choosing a port sets PortReady
    // again, so the next tick sends without another press of the loop button.
    f.ui.Combo1->activated(0);
    f.window.loopTick();
    QTRY_COMPARE(f.comm.written.size(), 1);
}

void tst_Measurement::tickRefusedByFieldStopsLoop()
{
    ConsoleFixture f;
    f.start();
    f.ui.txtTimerSet->setText("50");
    QSignalSpy ticks(f.ui.Timer2, &QTimer::timeout);
    f.ui.cmdOneM->click();
    // The field is spoiled only after the loop has started, so it is a tick that meets it and not
    // the start.
    f.ui.txtFunID->setText("x");
    // Real ticks: the first one refuses the field and stops the loop, so no second one comes.
    QTRY_VERIFY_WITH_TIMEOUT(!f.ui.Timer2->isActive(), 20000);
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(f.seam.texts(), QStringList{ "你输入的功能码格式有误!" });

    // 单次 by hand with the same field shows the message but starts nothing.
    f.ui.comDoOnce->click();
    QCOMPARE(f.seam.boxes.size(), 2);
    QVERIFY(!f.ui.Timer2->isActive());
}

void tst_Measurement::ticksWaitWhileABoxIsOpen()
{
    ConsoleFixture f;
    f.startClosed();
    int ticksWhileShown = 0;
    // A real modal box spins an event loop in which the timer keeps firing.
    f.seam.whileShown = [&] {
        for (int i = 0; i < 3; ++i) {
            f.window.loopTick();
            ++ticksWhileShown;
        }
    };
    f.ui.cmdOneM->click();
    f.window.loopTick();
    QCOMPARE(ticksWhileShown, 3);
    QCOMPARE(f.seam.boxes.size(), 1);
    QCOMPARE(f.ui.lblCounter->text(), QStringLiteral("2"));
}

void tst_Measurement::stopLeavesExchange()
{
    ConsoleFixture f;
    f.start();
    f.ui.cmdOneM->click();
    f.window.loopTick();
    // Hidden on purpose, so that the check below proves that the stop button shows the picture
    // frame again.
    f.ui.PictureShow->setVisible(false);
    f.ui.cmdStopOnce->click();
    QVERIFY(!f.ui.Timer2->isActive());
    QVERIFY(f.ui.PictureShow->isVisibleTo(&f.window));
    // Stopping ends only the timer. The expected length of the query already under way is kept,
    // and the late reply is still decoded: its first register, 01F4, appears as 500.
    QCOMPARE(int(f.state().ReplyLen), 11);
    // A reply after the stop is still decoded.
    QVERIFY(f.comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    QCOMPARE(f.ui.txtValue[0]->text(), QStringLiteral("500"));
}

QTEST_MAIN(tst_Measurement)
#include "tst_measurement.moc"
