// 执行 and 读地址: the checks of an address change in their order, and both requests on a
// closed port.
#include "consolefixture.h"

#include <QPushButton>
#include <QTest>

class tst_Address : public QObject
{
    Q_OBJECT
private slots:
    void change_data();
    void change();
    void changeOnClosedPort();
    void readClearsTraceFirst();
};

void tst_Address::change_data()
{
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("shown"); // in both address fields once the sensor echoes the write

    const QString range = QStringLiteral("请指定正确的设备地址，正确值范围为1-35");
    QTest::newRow("1 to 5") << "1" << "5" << "" << QByteArray::fromHex("01060B0000054BED") << QString("5");
    QTest::newRow("to 35") << "1" << "35" << "" << QByteArray::fromHex("01060B000023CA37") << QString("35");
    QTest::newRow("to 35.9 is 35") << "1" << "35.9" << "" << QByteArray::fromHex("01060B000023CA37") << QString("35");
    QTest::newRow("to 36") << "1" << "36" << range + "!" << QByteArray() << QString();
    QTest::newRow("from 0.5") << "0.5" << "5" << range << QByteArray() << QString();
    QTest::newRow("to 0") << "3" << "0" << range << QByteArray() << QString();
    QTest::newRow("0 to 99: the zero is reported first") << "0" << "99" << range << QByteArray() << QString();
    QTest::newRow("from 200") << "200" << "5" << "" << QByteArray::fromHex("C8060B0000055A74") << QString("5");
    QTest::newRow("from 256 fits no byte") << "256" << "5" << range << QByteArray() << QString();
    QTest::newRow("from -3 fits no byte") << "-3" << "5" << range << QByteArray() << QString();
    QTest::newRow("to -3 fits no byte") << "1" << "-3" << range << QByteArray() << QString();
    QTest::newRow("letters in both") << "a" << "b" << "你输入的原设备地址格式有误!" << QByteArray() << QString();
    QTest::newRow("letters in the target") << "1" << "b" << "你输入的目标设备地址格式有误!" << QByteArray() << QString();
}

void tst_Address::change()
{
    QFETCH(QString, present);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QFETCH(QByteArray, written);
    QFETCH(QString, shown);

    ConsoleFixture f;
    f.start();
    f.ui.txtSetID[0]->setText(present);
    f.ui.txtSetID[1]->setText(target);
    f.ui.txtState->setPlainText("old trace");
    f.ui.cmdChangeID->click();

    if (message.isEmpty()) {
        QVERIFY(f.seam.boxes.isEmpty());
        QTRY_COMPARE(f.comm.written, QList<QByteArray>{ written });
        QCOMPARE(int(f.state().ReplyLen), 6);
        QCOMPARE(f.ui.txtState->toPlainText(), QString());
        QCOMPARE(f.ui.frontIndicator(), f.ui.ImgYellow);
        // The echo confirms the new address: both fields show it, the lamp green.
        f.comm.receive(written);
        QTRY_COMPARE(f.ui.frontIndicator(), f.ui.imgConnected);
        QCOMPARE(f.ui.txtSetID[0]->text(), shown);
        QCOMPARE(f.ui.txtStationID->text(), shown);
        return;
    }
    QCOMPARE(f.seam.texts(), QStringList{ message });
    QCOMPARE(f.seam.boxes[0].title, QStringLiteral("TQ4812光照度传感器随机软件"));
    QVERIFY(f.quiet());
    QVERIFY(f.comm.written.isEmpty());
    QCOMPARE(int(f.state().ReplyLen), 11);
    QCOMPARE(f.ui.txtState->toPlainText(), QStringLiteral("old trace"));
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
}

void tst_Address::changeOnClosedPort()
{
    ConsoleFixture f;
    f.startClosed();
    f.ui.txtSetID[1]->setText("5");
    f.ui.cmdChangeID->click();
    QVERIFY(f.seam.boxes.isEmpty());
    QVERIFY(f.quiet());
    QVERIFY(f.comm.written.isEmpty());
    QCOMPARE(f.ui.txtCommand->text(), QStringLiteral("01 06 0B 00 00 05 4B ED "));
    QCOMPARE(f.ui.frontIndicator(), f.ui.imgNotConnected);
}

void tst_Address::readClearsTraceFirst()
{
    ConsoleFixture f;
    f.start();
    f.ui.txtState->setPlainText("old");
    f.ui.cmdReadAdd->click();
    QCOMPARE(f.ui.txtState->toPlainText(), QString());
    // The reply answers with the device's address, shown in both address fields.
    QVERIFY(f.comm.answer(QByteArray::fromHex("FA2501076165")));
    QCOMPARE(f.ui.txtSetID[0]->text(), QStringLiteral("7"));
    QCOMPARE(f.ui.txtStationID->text(), QStringLiteral("7"));
}

QTEST_MAIN(tst_Address)
#include "tst_address.moc"
