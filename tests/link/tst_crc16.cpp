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

static QByteArray bytes(std::initializer_list<quint8> list)
{
    QByteArray result;
    for (const quint8 b : list)
        result.append(char(b));
    return result;
}

void tst_Crc16::crcOfKnownFrames_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("measurement, address 1") << bytes({ 0x01, 0x03, 0x00, 0x00, 0x00, 0x03 })
                                            << bytes({ 0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0x05, 0xCB });
    QTest::newRow("measurement, address 2") << bytes({ 0x02, 0x03, 0x00, 0x00, 0x00, 0x03 })
                                            << bytes({ 0x02, 0x03, 0x00, 0x00, 0x00, 0x03, 0x05, 0xF8 });
    QTest::newRow("address read") << bytes({ 0xFA, 0x25, 0x02, 0x00, 0x00, 0x01 })
                                  << bytes({ 0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0x99, 0xFE });
    QTest::newRow("parameter write") << bytes({ 0x01, 0x06, 0x0A, 0x04, 0x27, 0x10 })
                                     << bytes({ 0x01, 0x06, 0x0A, 0x04, 0x27, 0x10, 0xD1, 0xEF });
}

void tst_Crc16::crcOfKnownFrames()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, frame);
    QByteArray built = body;
    lux::appendCrc(built);
    QCOMPARE(built, frame);
    QVERIFY(lux::hasValidCrc(frame));
    QCOMPARE(lux::crc16Modbus(body), quint16(quint8(frame[6]) | quint8(frame[7]) << 8));
}

void tst_Crc16::crcCheckRejectsDamage()
{
    QByteArray frame = bytes({ 0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0x05, 0xCB });
    frame[3] = 0x01;
    QVERIFY(!lux::hasValidCrc(frame));
    QVERIFY(!lux::hasValidCrc(bytes({ 0x01, 0x03 })));
    QVERIFY(!lux::hasValidCrc(bytes({ 0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0xCB, 0x05 })));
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
    const QByteArray frame = bytes({ 0x01, 0x03, 0x00, 0x00, 0x00, 0x03, 0x05, 0xCB });
    const QString request = lux::requestTrace(frame);
    QCOMPARE(request, QStringLiteral("01 03 00 00 00 03 05 CB "));
    QCOMPARE(request.size(), 24);
    QCOMPARE(lux::receiveTrace(bytes({ 0x01, 0x0A, 0x10, 0xFF })), QStringLiteral(" 01 0A 10 FF"));
    QCOMPARE(lux::receiveTrace(bytes({ 0x0F })), QStringLiteral(" 0F"));
    QCOMPARE(lux::receiveTrace({}), QString());
}

QTEST_APPLESS_MAIN(tst_Crc16)
#include "tst_crc16.moc"
