/*
 * Checks the Modbus CRC helpers and the hex text helpers against fixed byte strings. Qt Test runs
 * a slot that has a matching _data slot once per table row, and QFETCH hands the row's columns
 * over by name. The slots share no state, so they can run in any order. Appending, verifying and
 * computing the CRC are tried on the same frames, which holds the three functions to one byte
 * order.
 */
#include "link/crc16.h"
#include "link/hextext.h"

#include <QTest>

class tst_Crc16 : public QObject
{
    Q_OBJECT
private slots:
    void crcOfKnownFrames_data();
    void crcOfKnownFrames();
    void crcCheckRejectsDamage();
    void formatHex_data();
    void formatHex();
    void traces();
};

void tst_Crc16::crcOfKnownFrames_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("measurement, address 1") << QByteArray::fromHex("010300000003")
                                            << QByteArray::fromHex("01030000000305CB");
    QTest::newRow("measurement, address 2") << QByteArray::fromHex("020300000003")
                                            << QByteArray::fromHex("02030000000305F8");
    QTest::newRow("address read") << QByteArray::fromHex("FA2502000001")
                                  << QByteArray::fromHex("FA250200000199FE");
    QTest::newRow("parameter write") << QByteArray::fromHex("01060A042710")
                                     << QByteArray::fromHex("01060A042710D1EF");
}

void tst_Crc16::crcOfKnownFrames()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, frame);
    QByteArray built = body;
    lux::appendCrc(built);
    QCOMPARE(built, frame);
    QVERIFY(lux::hasValidCrc(frame));
    // The CRC travels low byte first: a frame ending 05 CB carries 0xCB05. The fixed indexes 6 and
    // 7 need every body in the table to be six bytes long, and the quint8 casts stop a byte such
    // as 0xCB from being sign-extended.
    QCOMPARE(lux::crc16Modbus(body), quint16(quint8(frame[6]) | quint8(frame[7]) << 8));
}

void tst_Crc16::crcCheckRejectsDamage()
{
    QByteArray frame = QByteArray::fromHex("01030000000305CB");
    frame[3] = 0x01;
    QVERIFY(!lux::hasValidCrc(frame));
    // Two bytes leave no room for content in front of a CRC.
    QVERIFY(!lux::hasValidCrc(QByteArray::fromHex("0103")));
    // The correct CRC with its two bytes swapped must fail as well.
    QVERIFY(!lux::hasValidCrc(QByteArray::fromHex("010300000003CB05")));
}

void tst_Crc16::formatHex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    const QList<std::pair<int, const char *>> rows = {
        { 0, "00" }, { 9, "09" }, { 10, "0A" }, { 15, "0F" }, { 16, "10" }, { 160, "A0" }, { 255, "FF" },
    };
    for (const auto &[value, text] : rows)
        QTest::newRow(text) << value << QString::fromLatin1(text);
}

void tst_Crc16::formatHex()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(lux::formatHex(quint8(value)), text);
}

void tst_Crc16::traces()
{
    const QByteArray frame = QByteArray::fromHex("01030000000305CB");
    const QString request = lux::requestTrace(frame);
    QCOMPARE(request, QStringLiteral("01 03 00 00 00 03 05 CB "));
    // Eight bytes at three characters each, so the trailing blank counts; receive traces put the
    // blank in front instead.
    QCOMPARE(request.size(), 24);
    QCOMPARE(lux::receiveTrace(QByteArray::fromHex("010A10FF")), QStringLiteral(" 01 0A 10 FF"));
    QCOMPARE(lux::receiveTrace(QByteArray::fromHex("0F")), QStringLiteral(" 0F"));
    QCOMPARE(lux::receiveTrace({}), QString());
}

QTEST_APPLESS_MAIN(tst_Crc16)
#include "tst_crc16.moc"
