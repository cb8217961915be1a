// Modbus TCP frames: an RTU request put behind an MBAP header, the length a reply announces, and
// a reply read back as the RTU frame the judge and the decoders take.
#include "link/mbap.h"

#include <QTest>

class tst_Mbap : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void lengths_data();
    void lengths();
    void replies_data();
    void replies();
};

void tst_Mbap::requests_data()
{
    QTest::addColumn<int>("transaction");
    QTest::addColumn<QByteArray>("rtu");
    QTest::addColumn<QByteArray>("mbap");
    QTest::newRow("measurement") << 1 << QByteArray::fromHex("01030000000305CB") << QByteArray::fromHex("000100000006010300000003");
    QTest::newRow("address read at FA, transaction high byte") << 0x1234 << QByteArray::fromHex("FA250200000199FE")
                                                               << QByteArray::fromHex("123400000006FA2502000001");
    QTest::newRow("parameter write") << 0xFFFF << QByteArray::fromHex("01060A042710D1EF") << QByteArray::fromHex("FFFF0000000601060A042710");
    QTest::newRow("no PDU") << 1 << QByteArray::fromHex("01D1EF") << QByteArray();
}

void tst_Mbap::requests()
{
    QFETCH(int, transaction);
    QFETCH(QByteArray, rtu);
    QFETCH(QByteArray, mbap);
    QCOMPARE(lux::mbapOfRtu(quint16(transaction), rtu), mbap);
}

void tst_Mbap::lengths_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("length");
    QTest::newRow("nothing") << QByteArray() << 0;
    QTest::newRow("five header bytes") << QByteArray::fromHex("0001000000") << 0;
    QTest::newRow("length field in") << QByteArray::fromHex("000100000009") << 15;
    QTest::newRow("more than one frame") << QByteArray::fromHex("000100000003018302000200") << 9;
    QTest::newRow("length 0") << QByteArray::fromHex("000100000000FF") << 6;
    QTest::newRow("largest length") << QByteArray::fromHex("00010000FFFF") << 65541;
}

void tst_Mbap::lengths()
{
    QFETCH(QByteArray, received);
    QFETCH(int, length);
    QCOMPARE(lux::mbapFrameLength(received), qsizetype(length));
}

void tst_Mbap::replies_data()
{
    QTest::addColumn<QByteArray>("mbap");
    QTest::addColumn<int>("transaction");
    QTest::addColumn<QByteArray>("rtu");
    QTest::newRow("measurement") << QByteArray::fromHex("000100000009010306 01F4 0929 1770") << 1
                                 << QByteArray::fromHex("01030601F4092917704D31");
    QTest::newRow("exception") << QByteArray::fromHex("00070000000301830 2") << 7 << QByteArray::fromHex("018302C0F1");
    QTest::newRow("cut short") << QByteArray::fromHex("000100000009010306") << 1 << QByteArray();
    QTest::newRow("a byte past its length") << QByteArray::fromHex("00070000000301830200") << 7 << QByteArray();
}

void tst_Mbap::replies()
{
    QFETCH(QByteArray, mbap);
    QFETCH(int, transaction);
    QFETCH(QByteArray, rtu);
    QCOMPARE(int(lux::mbapTransaction(mbap)), transaction);
    QCOMPARE(lux::rtuOfMbap(mbap), rtu);
}

QTEST_GUILESS_MAIN(tst_Mbap)
#include "tst_mbap.moc"
