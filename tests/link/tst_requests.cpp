#include "link/requests.h"

#include <QTest>

class tst_Requests : public QObject
{
    Q_OBJECT
private slots:
    void parameterWriteWord_data();
    void parameterWriteWord();
    void parameterReadRegister_data();
    void parameterReadRegister();
    void builders_data();
    void builders();
};

Q_DECLARE_METATYPE(lux::Request)

void tst_Requests::builders_data()
{
    QTest::addColumn<lux::Request>("request");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("measurement, start-up fields") << lux::readRegisters(1, 3, 0, 3) << QByteArray::fromHex("01030000000305CB");
    QTest::newRow("measurement from station 2") << lux::readRegisters(2, 3, 0, 3) << QByteArray::fromHex("02030000000305F8");
    QTest::newRow("parameter read, row 0") << lux::readRegisters(1, 3, 4, 1) << QByteArray::fromHex("010300040001C5CB");
    QTest::newRow("parameter read, row 3") << lux::readRegisters(1, 3, 7, 1) << QByteArray::fromHex("01030007000135CB");
    QTest::newRow("write row 0 with 10000") << lux::writeParameter(1, 0, 10000) << QByteArray::fromHex("01060A042710D1EF");
    QTest::newRow("write row 1 with 2") << lux::writeParameter(1, 1, 2) << QByteArray::fromHex("01060A0500021BD2");
    QTest::newRow("write row 3 with 1000") << lux::writeParameter(1, 3, 1000) << QByteArray::fromHex("01060A0703E83B6D");
    QTest::newRow("address 1 to 5") << lux::changeAddress(1, 5) << QByteArray::fromHex("01060B0000054BED");
    QTest::newRow("address read") << lux::readAddress() << QByteArray::fromHex("FA250200000199FE");
}

void tst_Requests::builders()
{
    QFETCH(lux::Request, request);
    QFETCH(QByteArray, frame);
    QCOMPARE(request.frame(), frame);
}

void tst_Requests::parameterWriteWord_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("word"); // -1: refused
    QTest::newRow("row 0 one") << 0 << "1.0000" << 10000;
    QTest::newRow("row 0 five") << 0 << "5" << 50000;
    QTest::newRow("row 0 0.2 in single precision") << 0 << "0.2" << 2000;
    QTest::newRow("row 0 6.5535") << 0 << "6.5535" << 65535;
    QTest::newRow("row 0 7 overflows") << 0 << "7" << -1;
    QTest::newRow("row 0 negative small") << 0 << "-0.0001" << 65535;
    QTest::newRow("row 1 half to even") << 1 << "2.5" << 2;
    QTest::newRow("row 1 3.5 half to even") << 1 << "3.5" << 4;
    QTest::newRow("row 2 minus one folds") << 2 << "-1" << 65535;
    QTest::newRow("row 3 plain") << 3 << "1000" << 1000;
    QTest::newRow("largest accepted") << 1 << "65535" << 65535;
    QTest::newRow("lowest accepted") << 1 << "-65535" << 1;
    QTest::newRow("above range") << 1 << "65536" << -1;
    QTest::newRow("below range") << 1 << "-65536" << -1;
    QTest::newRow("just below zero rounds to 65536") << 1 << "-0.3" << -1;
    QTest::newRow("not a number") << 1 << "abc" << -1;
    QTest::newRow("empty") << 2 << "" << -1;
}

void tst_Requests::parameterWriteWord()
{
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(int, word);
    const auto result = lux::parameterWriteWord(row, text);
    QCOMPARE(result ? int(*result) : -1, word);
}

void tst_Requests::parameterReadRegister_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("reg");
    QTest::newRow("row 0 from 0") << "0" << 0 << 4;
    QTest::newRow("row 2 from 0") << "0" << 2 << 6;
    QTest::newRow("row 3 from 10") << "10" << 3 << 17;
    QTest::newRow("fraction floors after the sum") << "0.5" << 1 << 5;
    QTest::newRow("not a number goes out as 0") << "x" << 1 << 0;
    QTest::newRow("too large goes out as 0") << "252" << 0 << 0;
}

void tst_Requests::parameterReadRegister()
{
    QFETCH(QString, start);
    QFETCH(int, row);
    QFETCH(int, reg);
    QCOMPARE(int(lux::parameterReadRegister(start, row)), reg);
}

QTEST_APPLESS_MAIN(tst_Requests)
#include "tst_requests.moc"
