// Modbus TCP frames: an RTU request put behind an MBAP header, the length a reply announces, and
// the header fields read back.
#include "link/mbap.h"

#include <QTest>

// Each slot runs once per row of its _data table. The columns are plain int, so the slots convert
// to or from the header's own types.
class tst_Mbap : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void lengths_data();
    void lengths();
    void headerFields_data();
    void headerFields();
};

void tst_Mbap::requests_data()
{
    QTest::addColumn<int>("transaction");
    QTest::addColumn<QByteArray>("rtu");
    QTest::addColumn<QByteArray>("mbap");
    // The two CRC bytes go and a six-byte header comes in front: transaction, protocol 0, then a
    // length that counts address and PDU, here 8 - 2 = 6.
    QTest::newRow("measurement") << 1 << QByteArray::fromHex("01030000000305CB") << QByteArray::fromHex("000100000006010300000003");
    QTest::newRow("address read at FA, transaction high byte") << 0x1234 << QByteArray::fromHex("FA250200000199FE")
                                                               << QByteArray::fromHex("123400000006FA2502000001");
    QTest::newRow("parameter write") << 0xFFFF << QByteArray::fromHex("01060A042710D1EF") << QByteArray::fromHex("FFFF0000000601060A042710");
    // An address and a CRC with nothing between them give an empty result, not a header with
    // length 1.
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
    // The length field fills bytes 4 and 5, so five bytes cannot tell it yet and the answer is 0.
    QTest::newRow("five header bytes") << QByteArray::fromHex("0001000000") << 0;
    QTest::newRow("length field in") << QByteArray::fromHex("000100000009") << 15;
    // Twelve bytes are in, but only the first frame counts: 6 header bytes + 3 = 9.
    QTest::newRow("more than one frame") << QByteArray::fromHex("000100000003018302000200") << 9;
    QTest::newRow("length 0") << QByteArray::fromHex("000100000000FF") << 6;
    // 6 + 65535 = 65541 does not fit 16 bits, so the sum must be made in a wider type.
    QTest::newRow("largest length") << QByteArray::fromHex("00010000FFFF") << 65541;
}

void tst_Mbap::lengths()
{
    QFETCH(QByteArray, received);
    QFETCH(int, length);
    QCOMPARE(lux::mbapFrameLength(received), qsizetype(length));
}

void tst_Mbap::headerFields_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("transaction");
    QTest::addColumn<int>("protocol");
    // QByteArray::fromHex skips the blanks, which only group the registers.
    QTest::newRow("measurement reply") << QByteArray::fromHex("000100000009010306 01F4 0929 1770") << 1 << 0;
    QTest::newRow("high bytes count") << QByteArray::fromHex("ABCD12340003018302") << 0xABCD << 0x1234;
    // A field with only one of its two bytes present reads as 0, not as half a value.
    QTest::newRow("protocol cut short") << QByteArray::fromHex("FFFF00") << 0xFFFF << 0;
    QTest::newRow("one byte") << QByteArray::fromHex("07") << 0 << 0;
}

void tst_Mbap::headerFields()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, transaction);
    QFETCH(int, protocol);
    QCOMPARE(int(lux::mbapTransaction(frame)), transaction);
    QCOMPARE(int(lux::mbapProtocol(frame)), protocol);
}

QTEST_GUILESS_MAIN(tst_Mbap)
#include "tst_mbap.moc"
