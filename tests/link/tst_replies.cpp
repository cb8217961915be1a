#include "link/replies.h"

#include <QTest>

class tst_Replies : public QObject
{
    Q_OBJECT
private slots:
    void measuredValue_data();
    void measuredValue();
    void startSlot_data();
    void startSlot();
    void decodeMeasurement_data();
    void decodeMeasurement();
    void parameterText_data();
    void parameterText();
    void shortRepliesReadMissingBytesAsZero();
};

void tst_Replies::measuredValue_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fault");
    QTest::newRow("slot 0 raw") << 0 << 500 << "500" << false;
    QTest::newRow("slot 0 65535 is shown, not counted") << 0 << 65535 << "65535" << false;
    QTest::newRow("65535 elsewhere is 0 and counted") << 1 << 65535 << "0" << true;
    QTest::newRow("hundredths") << 1 << 2345 << "23.45" << false;
    QTest::newRow("trailing zero dropped") << 2 << 2340 << "23.4" << false;
    QTest::newRow("point dropped") << 2 << 2300 << "23" << false;
    QTest::newRow("below one") << 1 << 5 << "0.05" << false;
    QTest::newRow("zero") << 1 << 0 << "0" << false;
    QTest::newRow("20000 still positive") << 1 << 20000 << "200" << false;
    QTest::newRow("20001 is negative") << 1 << 20001 << "-455.35" << false;
    QTest::newRow("negative two decimals") << 1 << 65000 << "-5.36" << false;
    QTest::newRow("small negative") << 3 << 65534 << "-0.02" << false;
    QTest::newRow("negative whole") << 1 << 65436 << "-1.00" << false;
    QTest::newRow("slot beyond boxes still formats") << 7 << 65535 << "0" << true;
    QTest::newRow("negative slot") << -4 << 1234 << "12.34" << false;
}

void tst_Replies::measuredValue()
{
    QFETCH(int, slot);
    QFETCH(int, value);
    QFETCH(QString, text);
    QFETCH(bool, fault);
    const lux::MeasuredValue result = lux::measuredValue(slot, quint16(value));
    QCOMPARE(result.slot, slot);
    QCOMPARE(result.text, text);
    QCOMPARE(result.countsAsFault, fault);
}

void tst_Replies::startSlot_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("slot");
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("1.9") << "1.9" << 0;
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("2.99") << "2.99" << 2;
    QTest::newRow("12.5") << "12.5" << 22;
    QTest::newRow("13 wraps") << "13" << 0;
    QTest::newRow("-1") << "-1" << -4;
    QTest::newRow("abc") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("huge negative stays negative") << "-1e300" << -1000;
}

void tst_Replies::startSlot()
{
    QFETCH(QString, text);
    QFETCH(int, slot);
    QCOMPARE(lux::measurementStartSlot(text), slot);
}

void tst_Replies::decodeMeasurement_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("replyLen");
    QTest::addColumn<int>("startSlot");
    QTest::addColumn<QStringList>("texts"); // "slot:text", one per decoded pair

    const QByteArray three = QByteArray::fromHex("01030601F409291770AABB");
    QTest::newRow("three registers") << three << 11 << 0 << QStringList{ "0:500", "1:23.45", "2:60" };
    QTest::newRow("start slot 2") << three << 11 << 2 << QStringList{ "2:5", "3:23.45", "4:60" };
    QTest::newRow("reply length 5 decodes nothing") << three << 5 << 0 << QStringList{};
    QTest::newRow("reply length 7 decodes one") << three << 7 << 0 << QStringList{ "0:500" };
    QTest::newRow("longer reply, bound by length")
        << three + QByteArray::fromHex("00100020") << 11 << 0 << QStringList{ "0:500", "1:23.45", "2:60" };
    QTest::newRow("piece of three bytes: every pair reads 0")
        << QByteArray::fromHex("010306") << 11 << 0 << QStringList{ "0:0", "1:0", "2:0" };
    QTest::newRow("missing bytes keep the previous pair's")
        << QByteArray::fromHex("01030601F409") << 11 << 0
        << QStringList{ "0:500", "1:25.48", "2:25.48" }; // 09 with the kept F4 is 2548, twice
}

void tst_Replies::decodeMeasurement()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, replyLen);
    QFETCH(int, startSlot);
    QFETCH(QStringList, texts);
    QStringList decoded;
    for (const lux::MeasuredValue &value : lux::decodeMeasurement(reply, replyLen, startSlot))
        decoded << QStringLiteral("%1:%2").arg(value.slot).arg(value.text);
    QCOMPARE(decoded, texts);
}

void tst_Replies::parameterText_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("row 0 one") << 0 << 10000 << "1.0000";
    QTest::newRow("row 0 small") << 0 << 2 << "0.0002";
    QTest::newRow("row 0 largest") << 0 << 65535 << "6.5535";
    QTest::newRow("row 1") << 1 << 1000 << "1000";
    QTest::newRow("row 3") << 3 << 65036 << "65036";
}

void tst_Replies::parameterText()
{
    QFETCH(int, row);
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(lux::parameterText(row, quint16(value)), text);
}

void tst_Replies::shortRepliesReadMissingBytesAsZero()
{
    QCOMPARE(lux::parameterRegister(QByteArray::fromHex("0103022710")), quint16(10000));
    QCOMPARE(lux::parameterRegister(QByteArray::fromHex("01030227")), quint16(0x2700));
    QCOMPARE(lux::parameterRegister({}), quint16(0));
    QCOMPARE(lux::addressReadBack(QByteArray::fromHex("FA250123")), std::optional<quint8>(0x23));
    QCOMPARE(lux::addressReadBack(QByteArray::fromHex("FA2501")), std::optional<quint8>());
}

QTEST_APPLESS_MAIN(tst_Replies)
#include "tst_replies.moc"
