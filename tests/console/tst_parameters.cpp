// 读出 and 设置 of the parameter rows: the value encoding of a write and what a refused write
// leaves alone.
#include "consolefixture.h"

#include <QPushButton>
#include <QTest>

// Clicks the set and read buttons of the parameter rows and checks the frame that reaches the
// port, the message boxes and the state left behind. write_data feeds write one case at a time, an
// empty expected frame standing for a refusal. Each test builds its own fixture and starts it with
// the port open or closed, so nothing carries over between them. The closed-port tests show where
// the two buttons part: a set raises no box, a read raises one.
class tst_Parameters : public QObject
{
    Q_OBJECT
private slots:
    void write_data();
    void write();
    void writeOnClosedPort();
    void readFollowsFunctionCode();
    void readOnClosedPortKeepsRow();
};

void tst_Parameters::write_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QByteArray>("written"); // empty: refused with message
    QTest::addColumn<QString>("message");

    // Row 0 is sent in ten-thousandths: 1.0000 becomes 10000, bytes 27 10, and 5 becomes 50000,
    // bytes C3 50. The register is 0A04 plus the row number.
    QTest::newRow("row 0 1.0000") << 0 << "1.0000" << "1" << QByteArray::fromHex("01060A042710D1EF") << "";
    QTest::newRow("row 0 5") << 0 << "5" << "1" << QByteArray::fromHex("01060A04C3509B1F") << "";
    QTest::newRow("row 0 0.2") << 0 << "0.2" << "1" << QByteArray::fromHex("01060A0407D0C87F") << "";
    QTest::newRow("row 0 6.5535") << 0 << "6.5535" << "1" << QByteArray::fromHex("01060A04FFFFCA63") << "";
    // Rows 1 to 3 are sent unscaled as whole numbers, so 2.5 goes out as 2.
    QTest::newRow("row 1 2.5") << 1 << "2.5" << "1" << QByteArray::fromHex("01060A0500021BD2") << "";
    QTest::newRow("row 1 65535") << 1 << "65535" << "1" << QByteArray::fromHex("01060A05FFFF9BA3") << "";
    // A negative value goes out as its low 16 bits: 65536 - 65535 = 1, bytes 00 01.
    QTest::newRow("row 1 -65535") << 1 << "-65535" << "1" << QByteArray::fromHex("01060A0500015BD3") << "";
    QTest::newRow("row 2 -1") << 2 << "-1" << "1" << QByteArray::fromHex("01060A06FFFF6BA3") << "";
    QTest::newRow("row 3 1000") << 3 << "1000" << "1" << QByteArray::fromHex("01060A0703E83B6D") << "";
    QTest::newRow("station 7") << 3 << "1000" << "7" << QByteArray::fromHex("07060A0703E83B0B") << "";
    QTest::newRow("65536 refused") << 1 << "65536" << "1" << QByteArray() << "你输入的值有误!";
    QTest::newRow("-65536 refused") << 1 << "-65536" << "1" << QByteArray() << "你输入的值有误!";
    // 7 scales to 70000, past the 65535 that one register holds; the limit applies after scaling.
    QTest::newRow("row 0 beyond the register") << 0 << "7" << "1" << QByteArray() << "你输入的值有误!";
    QTest::newRow("just below zero") << 2 << "-0.2" << "1" << QByteArray() << "你输入的值有误!";
    QTest::newRow("not a number") << 2 << "fast" << "1" << QByteArray() << "你输入的值有误!";
    QTest::newRow("station not a number") << 2 << "5" << "x" << QByteArray() << "你输入的设备地址格式有误!";
    QTest::newRow("station beyond a byte") << 2 << "5" << "256" << QByteArray() << "你输入的设备地址格式有误,正确的值应该为0-247!";
    QTest::newRow("reserved station 248") << 2 << "5" << "248" << QByteArray() << "你输入的设备地址格式有误,正确的值应该为0-247!";
    QTest::newRow("station 247") << 2 << "5" << "247" << QByteArray::fromHex("F7060A060005BE86") << "";
}

void tst_Parameters::write()
{
    QFETCH(int, row);
    QFETCH(QString, value);
    QFETCH(QString, station);
    QFETCH(QByteArray, written);
    QFETCH(QString, message);

    ConsoleFixture f;
    f.start();
    f.ui.txtStationID->setText(station);
    f.ui.txtsetValue[row]->setText(value);
    f.ui.txtState->setPlainText("old trace");
    f.ui.txtCommand->setText("old request");
    f.ui.cmdSet[row]->click();

    // A refusal has to come before anything is touched: ReplyLen keeps its starting 11 instead of
    // the 6 of a write, and the old trace and request stay on view.
    if (written.isEmpty()) {
        QCOMPARE(f.seam.texts(), QStringList{ message });
        QVERIFY(f.quiet());
        QVERIFY(f.comm.written.isEmpty());
        QCOMPARE(int(f.state().ReplyLen), 11);
        QCOMPARE(f.ui.txtState->toPlainText(), QStringLiteral("old trace"));
        QCOMPARE(f.ui.txtCommand->text(), QStringLiteral("old request"));
        return;
    }
    QVERIFY(f.seam.boxes.isEmpty());
    QTRY_COMPARE(f.comm.written, QList<QByteArray>{ written });
    QCOMPARE(int(f.state().ReplyLen), 6);
    QCOMPARE(f.ui.txtState->toPlainText(), QString());
    // Each byte takes three characters in the box, so position 6 is the third byte, the high half
    // of register 0A04 to 0A07.
    QCOMPARE(f.ui.txtCommand->text().mid(6, 3), QStringLiteral("0A "));
    QCOMPARE(f.ui.frontIndicator(), f.ui.ImgYellow);
    // The sensor's echo confirms the write: green, and the row keeps what the operator typed.
    f.comm.receive(written);
    QTRY_COMPARE(f.ui.frontIndicator(), f.ui.imgConnected);
    QCOMPARE(f.ui.txtsetValue[row]->text(), value);
}

// The request is still built and shown, and ReplyLen still becomes 6, but no byte leaves and the
// lamp is not left waiting on yellow.
void tst_Parameters::writeOnClosedPort()
{
    ConsoleFixture f;
    f.startClosed();
    f.ui.cmdSet[3]->click();
    QVERIFY(f.seam.boxes.isEmpty());
    QVERIFY(f.quiet());
    QVERIFY(f.comm.written.isEmpty());
    QCOMPARE(f.ui.txtCommand->text(), QStringLiteral("01 06 0A 07 00 01 FA 13 "));
    QCOMPARE(int(f.state().ReplyLen), 6);
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
}

// The second byte of the request comes from the function box, here 04; row 0 is read from register
// 4, not from the 0A04 it is written to.
void tst_Parameters::readFollowsFunctionCode()
{
    ConsoleFixture f;
    f.start();
    f.ui.txtFunID->setText("4");
    f.ui.cmdREAD[0]->click();
    QTRY_COMPARE(f.lastWritten(), QByteArray::fromHex("010400040001700B"));
    QVERIFY(f.seam.boxes.isEmpty());
}

void tst_Parameters::readOnClosedPortKeepsRow()
{
    ConsoleFixture f;
    f.startClosed();
    f.ui.cmdREAD[3]->click();
    // The row is noted before the port is found closed, so ParamIndex is 3 although no request
    // went out.
    QCOMPARE(int(f.state().ParamIndex), 3);
    QCOMPARE(f.seam.texts(), QStringList{ "打开串口出错，请确定串口是否已被占用" });
}

QTEST_MAIN(tst_Parameters)
#include "tst_parameters.moc"
