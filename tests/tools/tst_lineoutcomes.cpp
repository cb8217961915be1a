// Outcomes on a real line: the window on a pseudo-terminal against the simulated sensor, which
// refuses, corrupts, splits and drops as a bench does.
#include "consolefixture.h"
#include "simulator.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// Drives the real window through its buttons and text boxes, over a serial link, against a
// simulator process started with chosen faults. Each test starts the simulator first, opens a
// console on the same directory and port number, and attaches a spy to exchangeEnded before the
// first click so that no exchange is missed. The growing spy count tells when a reply or timeout
// has been dealt with; only then are the outcome and what the window shows compared.
Q_DECLARE_METATYPE(lux::Outcome)

class tst_LineOutcomes : public QObject
{
    Q_OBJECT
private slots:
    void refusedQuery();
    void faultyLine_data();
    void faultyLine();
    void writeConfirmedAndAddressChanged();
};

namespace {
// Takes the outcome out of the Exchange that each recorded signal carries as its first argument,
// oldest first.
QList<lux::Outcome> outcomes(const QSignalSpy &spy)
{
    QList<lux::Outcome> result;
    for (const QList<QVariant> &args : spy)
        result << args.at(0).value<lux::Exchange>().outcome;
    return result;
}
} // namespace

void tst_LineOutcomes::refusedQuery()
{
    // Holds the COM3 link that the console opens; declared first, so it is destroyed after both
    // its users.
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 3, { "--steady" });
    QVERIFY(sim);
    RealConsole console(dir.path(), 3);
    const ConsoleUi &ui = console.ui;
    QSignalSpy ended(&console.master, &lux::ModbusMaster::exchangeEnded);
    // Registers 6 to 10: beyond the sensor's map.
    ui.txtStartID->setText("6");
    ui.txtDataLength->setText("5");
    ui.comDoOnce->click();
    QTRY_COMPARE(ended.size(), 1);
    // 83 is function 03 with its top bit set, 02 the exception code, C0 F1 the CRC.
    QCOMPARE(ui.txtState->toPlainText(), QStringLiteral(" 01 83 02 C0 F1"));
    const auto exchange = ended.first().at(0).value<lux::Exchange>();
    QCOMPARE(exchange.outcome, lux::Outcome::Refused);
    QCOMPARE(int(exchange.exceptionCode), 2);
    // A refusal shows as not connected, although the sensor did reply.
    QCOMPARE(ui.frontIndicator(), ui.imgNotConnected);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(ui.txtValue[i]->palette().color(QPalette::Text), QColor(Qt::red));
}

void tst_LineOutcomes::faultyLine_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<lux::Outcome>("outcome");
    QTest::addColumn<QString>("lux");
    QTest::newRow("every reply corrupted: never painted as data") << QStringList{ "--corrupt", "1" } << lux::Outcome::Garbled << "0";
    QTest::newRow("every reply in two pieces: judged once whole") << QStringList{ "--split", "1" } << lux::Outcome::Answered << "500";
    QTest::newRow("every reply dropped: unanswered") << QStringList{ "--drop", "1" } << lux::Outcome::Unanswered << "0";
}

void tst_LineOutcomes::faultyLine()
{
    QFETCH(QStringList, faults);
    QFETCH(lux::Outcome, outcome);
    QFETCH(QString, lux);

    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 4, QStringList{ "--steady", "--baud", "9600" } + faults);
    QVERIFY(sim);
    RealConsole console(dir.path(), 4);
    frmMain &w = console.window;
    const ConsoleUi &ui = console.ui;
    // Keeps the dropped-reply row short: each of its five rounds has to run into this timeout.
    w.setResponseTimeout(200);
    QSignalSpy ended(&console.master, &lux::ModbusMaster::exchangeEnded);
    for (int n = 1; n <= 5; ++n) {
        ui.comDoOnce->click();
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), n, 5000);
        QCOMPARE(ended.last().at(0).value<lux::Exchange>().outcome, outcome);
        QCOMPARE(ui.txtValue[0]->text(), lux);
        const QColor expected = outcome == lux::Outcome::Answered ? QColor(Qt::black) : QColor(Qt::red);
        QCOMPARE(ui.txtValue[0]->palette().color(QPalette::Text), expected);
    }
    // The loop checks just the newest entry; this holds the whole record to five equal outcomes.
    QCOMPARE(outcomes(ended), QList<lux::Outcome>(5, outcome));
    QVERIFY(console.seam.boxes.isEmpty());
}

void tst_LineOutcomes::writeConfirmedAndAddressChanged()
{
    QTemporaryDir dir;
    // The delay holds the echo back, leaving time to see the pending state.
    const auto sim = startSimulator(dir.path(), 5, { "--steady", "--delay", "100" });
    QVERIFY(sim);
    RealConsole console(dir.path(), 5);
    const ConsoleUi &ui = console.ui;
    QSignalSpy ended(&console.master, &lux::ModbusMaster::exchangeEnded);

    // 1000 lies within the range the sensor accepts for this parameter; 2001, say, would be
    // refused.
    ui.txtsetValue[3]->setText("1000");
    ui.cmdSet[3]->click();
    QCOMPARE(ui.frontIndicator(), ui.ImgYellow); // until the echo, not before
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended.last().at(0).value<lux::Exchange>().outcome, lux::Outcome::Answered);
    QCOMPARE(ui.frontIndicator(), ui.imgConnected);

    ui.txtSetID[1]->setText("5");
    ui.cmdChangeID->click();
    QTRY_COMPARE(ended.size(), 2);
    // Compared once without waiting, so the window must have adopted the new address by the time
    // the exchange is counted.
    QCOMPARE(ui.txtSetID[0]->text(), QStringLiteral("5"));
    QCOMPARE(ui.txtStationID->text(), QStringLiteral("5"));

    ui.comDoOnce->click(); // now asks station 5, which answers
    QTRY_COMPARE(ended.size(), 3);
    QCOMPARE(ended.last().at(0).value<lux::Exchange>().outcome, lux::Outcome::Answered);
    QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("500"));
}

QTEST_MAIN(tst_LineOutcomes)
#include "tst_lineoutcomes.moc"
