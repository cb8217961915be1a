// luxsim as a Modbus TCP server: a whole MBAP request becomes the RTU frame its sensor answers,
// anything less is no request.
#include "mbaprequest.h"

#include <QTest>

// Checks that a Modbus TCP request drops its six leading header bytes and gains a CRC to become an
// RTU frame, and that malformed input gives an empty array. The _data slot fills a table of inputs
// and expected frames, and Qt Test runs the slot of the same name once per row.
class tst_MbapRequest : public QObject
{
    Q_OBJECT
private slots:
    void rtuOfMbap_data();
    void rtuOfMbap();
};

void tst_MbapRequest::rtuOfMbap_data()
{
    QTest::addColumn<QByteArray>("mbap");
    QTest::addColumn<QByteArray>("rtu");
    QTest::newRow("measurement") << QByteArray::fromHex("000100000006010300000003")
                                 << QByteArray::fromHex("01030000000305CB");
    QTest::newRow("address read at FA") << QByteArray::fromHex("123400000006FA2502000001")
                                        << QByteArray::fromHex("FA250200000199FE");
    QTest::newRow("parameter write") << QByteArray::fromHex("FFFF0000000601060A042710")
                                     << QByteArray::fromHex("01060A042710D1EF");
    // The length field reads 9: unit, function and byte count, then six data bytes. fromHex skips
    // the spaces.
    QTest::newRow("a reply's shape") << QByteArray::fromHex("000100000009010306 01F4 0929 1770")
                                     << QByteArray::fromHex("01030601F4092917704D31");
    QTest::newRow("exception") << QByteArray::fromHex("000700000003018302") << QByteArray::fromHex("018302C0F1");
    QTest::newRow("cut short") << QByteArray::fromHex("000100000006010300") << QByteArray();
    QTest::newRow("a byte past its length") << QByteArray::fromHex("00070000000301830200") << QByteArray();
    // The length field, 1, matches the one byte that follows, so this row is refused for being too
    // short, not for a mismatch.
    QTest::newRow("unit id but no function") << QByteArray::fromHex("00010000000101") << QByteArray();
    QTest::newRow("header only") << QByteArray::fromHex("000100000000") << QByteArray();
    QTest::newRow("nothing") << QByteArray() << QByteArray();
}

void tst_MbapRequest::rtuOfMbap()
{
    QFETCH(QByteArray, mbap);
    QFETCH(QByteArray, rtu);
    // The leading :: reaches the free function; without it the slot of the same name would hide
    // it.
    QCOMPARE(::rtuOfMbap(mbap), rtu);
}

QTEST_GUILESS_MAIN(tst_MbapRequest)
#include "tst_mbaprequest.moc"
