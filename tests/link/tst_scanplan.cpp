// The sensor scan as plain data: which pairs are tried, what is sent at each, what counts as a
// sensor found, and how its first reading reads.
#include "link/scanplan.h"

#include <QTest>

using lux::Outcome;
using lux::ScanVerdict;

Q_DECLARE_METATYPE(lux::Outcome)
Q_DECLARE_METATYPE(lux::ScanMode)
Q_DECLARE_METATYPE(lux::ScanVerdict::State)

class tst_ScanPlan : public QObject
{
    Q_OBJECT
private slots:
    void pairs();
    void tries_data();
    void tries();
    void hitRule_data();
    void hitRule();
    void reading_data();
    void reading();
};

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

void tst_ScanPlan::pairs()
{
    const int ports[] = { 3, 1 };
    const std::vector<lux::ScanPair> expected{
        { 3, 4800 }, { 3, 9600 }, { 3, 14400 }, { 3, 19200 },
        { 1, 4800 }, { 1, 9600 }, { 1, 14400 }, { 1, 19200 },
    };
    QCOMPARE(lux::scanPairs(ports), expected);
    QVERIFY(lux::scanPairs({}).empty());

    // A gateway sets its serial side's rate itself: tried once, in its place among the ports.
    const int gateways[] = { 5 };
    const int withGateway[] = { 3, 5, 1 };
    const std::vector<lux::ScanPair> once{
        { 3, 4800 }, { 3, 9600 }, { 3, 14400 }, { 3, 19200 },
        { 5, 0 },
        { 1, 4800 }, { 1, 9600 }, { 1, 14400 }, { 1, 19200 },
    };
    QCOMPARE(lux::scanPairs(withGateway, gateways), once);
}

void tst_ScanPlan::tries_data()
{
    QTest::addColumn<lux::ScanMode>("mode");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("station");
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("quick: the address read only") << lux::ScanMode::Quick << 1 << 0 << 0xFA << hex("FA250200000199FE");
    QTest::newRow("sweep starts with the address read") << lux::ScanMode::AddressSweep << 36 << 0 << 0xFA << hex("FA250200000199FE");
    QTest::newRow("sweep: register 0 at address 1") << lux::ScanMode::AddressSweep << 36 << 1 << 1 << hex("01030000000305CB");
    QTest::newRow("sweep: address 7") << lux::ScanMode::AddressSweep << 36 << 7 << 7 << hex("07030000000305AD");
    QTest::newRow("sweep ends at address 35") << lux::ScanMode::AddressSweep << 36 << 35 << 35 << hex("2303000000030349");
}

void tst_ScanPlan::tries()
{
    QFETCH(lux::ScanMode, mode);
    QFETCH(int, count);
    QFETCH(int, index);
    QFETCH(int, station);
    QFETCH(QByteArray, request);

    const std::vector<lux::ScanTry> tries = lux::scanTries(mode);
    QCOMPARE(int(tries.size()), count);
    QCOMPARE(int(tries[index].station), station);
    QCOMPARE(tries[index].request, request);
    QCOMPARE(tries[index].kind, index == 0 ? lux::RequestKind::AddressRead : lux::RequestKind::Measurement);
}

void tst_ScanPlan::hitRule_data()
{
    QTest::addColumn<int>("station"); // 0xFA: the address read; else register 0 at that address
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<ScanVerdict::State>("state");
    QTest::addColumn<int>("address");
    QTest::addColumn<Outcome>("outcome");

    const auto Found = ScanVerdict::State::Found;
    const auto Nothing = ScanVerdict::State::Nothing;
    const auto Waiting = ScanVerdict::State::Waiting;

    // The address read, which any address answers.
    QTest::newRow("address 7 answered") << 0xFA << hex("FA2501076165") << false << Found << 7 << Outcome::Answered;
    QTest::newRow("address 35, line silent") << 0xFA << hex("FA250123617E") << true << Found << 35 << Outcome::Answered;
    QTest::newRow("half an answer waits") << 0xFA << hex("FA2501") << false << Waiting << 0 << Outcome::Open;
    QTest::newRow("half an answer, then silence") << 0xFA << hex("FA2501") << true << Nothing << 0 << Outcome::Garbled;
    QTest::newRow("wrong CRC waits for the silence") << 0xFA << hex("FA2501076166") << false << Waiting << 0 << Outcome::Open;
    QTest::newRow("wrong CRC") << 0xFA << hex("FA2501076166") << true << Nothing << 0 << Outcome::Garbled;
    QTest::newRow("exception") << 0xFA << hex("FAA501EB61") << false << Nothing << 0 << Outcome::Refused;
    QTest::newRow("noise at another rate") << 0xFA << hex("F8E0FE00801C") << true << Nothing << 0 << Outcome::Garbled;
    QTest::newRow("a stray byte before the answer") << 0xFA << hex("00FA2501076165") << true << Nothing << 0 << Outcome::Garbled;
    QTest::newRow("silence") << 0xFA << QByteArray() << true << Nothing << 0 << Outcome::Unanswered;
    QTest::newRow("nothing yet") << 0xFA << QByteArray() << false << Waiting << 0 << Outcome::Open;
    QTest::newRow("a measurement reply instead") << 0xFA << hex("01030601F4092917704D31") << true << Nothing << 0 << Outcome::Mismatched;
    QTest::newRow("address 0 is broadcast") << 0xFA << hex("FA25010020A7") << false << Nothing << 0 << Outcome::Answered;
    QTest::newRow("address 248 is beyond any station") << 0xFA << hex("FA2501F82125") << false << Nothing << 0 << Outcome::Answered;

    // Register 0 at one address of the sweep.
    QTest::newRow("address 7 reads") << 7 << hex("07030601F4092917706691") << false << Found << 7 << Outcome::Answered;
    QTest::newRow("another station answers") << 7 << hex("01030601F4092917704D31") << false << Nothing << 0 << Outcome::Mismatched;
    QTest::newRow("refused at address 7") << 7 << hex("07830220F0") << false << Nothing << 0 << Outcome::Refused;
    QTest::newRow("reading with a wrong CRC") << 7 << hex("07030601F4092917706692") << true << Nothing << 0 << Outcome::Garbled;
    QTest::newRow("silence at address 7") << 7 << QByteArray() << true << Nothing << 0 << Outcome::Unanswered;
}

void tst_ScanPlan::hitRule()
{
    QFETCH(int, station);
    QFETCH(QByteArray, received);
    QFETCH(bool, silent);
    QFETCH(ScanVerdict::State, state);
    QFETCH(int, address);
    QFETCH(Outcome, outcome);

    const lux::ScanTry scanTry = station == 0xFA ? lux::scanTries(lux::ScanMode::Quick).front()
                                                 : lux::measurementTry(quint8(station));
    const ScanVerdict verdict = lux::judgeScanReply(scanTry, received, silent);
    QCOMPARE(verdict.state, state);
    QCOMPARE(int(verdict.address), address);
    QCOMPARE(verdict.outcome, outcome);
}

void tst_ScanPlan::reading_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("lux");
    QTest::addColumn<QString>("temperature");
    QTest::addColumn<QString>("humidity");

    QTest::newRow("500 lx, 23.45, 60") << hex("07030601F4092917706691") << "500" << "23.45" << "60";
    QTest::newRow("below zero, no humidity reading") << hex("070306FDE8FDE8FFFFCF07") << "65000" << "-5.36" << "0";
}

void tst_ScanPlan::reading()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, lux);
    QFETCH(QString, temperature);
    QFETCH(QString, humidity);

    lux::Exchange exchange;
    exchange.kind = lux::RequestKind::Measurement;
    exchange.request = lux::measurementTry(7).request;
    exchange.reply = reply;
    exchange.outcome = Outcome::Answered;
    lux::decodeReply(exchange);
    const std::array<QString, 3> texts = lux::scanReading(exchange);
    QCOMPARE(texts[0], lux);
    QCOMPARE(texts[1], temperature);
    QCOMPARE(texts[2], humidity);
}

QTEST_APPLESS_MAIN(tst_ScanPlan)
#include "tst_scanplan.moc"
