// luxctl's bus poll against a libmodbus slave of several stations, each with its own delay, on a
// socat pseudo-terminal pair: a late answer from one station is never taken for the next one's.
#include "luxctlrun.h"
#include "socatline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using socatline::startLine;
using socatline::startSlave;

class tst_LateBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty())
            QSKIP("socat is not installed");
    }
    void lateStationsAreSetAside_data();
    void lateStationsAreSetAside();
    void verboseSaysWhy();
};

void tst_LateBus::lateStationsAreSetAside_data()
{
    QTest::addColumn<QString>("delays");   // station=ms as the slave answers
    QTest::addColumn<QString>("stations"); // as luxctl asks them
    QTest::addColumn<QStringList>("answered"); // the stations answered in every round
    QTest::addColumn<QStringList>("late");     // the stations never answered in time

    // Against the 1000 ms timeout: late by 250 ms, and the slave, answering one request at a time,
    // answers the station in time at most 600 ms after its request even behind two late ones.
    QTest::newRow("4 late, 5 in time") << "4=1250,5=100" << "4,5" << QStringList{ "5" } << QStringList{ "4" };
    // Each late answer arrives during the next station's exchange: set aside, never a shift.
    QTest::newRow("every station late") << "4=1250,5=1250,6=1250" << "4-6" << QStringList{} << QStringList{ "4", "5", "6" };
    QTest::newRow("two late, then one in time") << "4=1250,5=1250,6=100" << "4-6" << QStringList{ "6" } << QStringList{ "4", "5" };
}

void tst_LateBus::lateStationsAreSetAside()
{
    QFETCH(QString, delays);
    QFETCH(QString, stations);
    QFETCH(QStringList, answered);
    QFETCH(QStringList, late);

    QTemporaryDir dir;
    const auto line = startLine(dir.path(), QStringLiteral("line"));
    QVERIFY(line);
    const auto slave = startSlave(dir.path(), delays);
    QVERIFY(slave);

    const int perRound = int(answered.size() + late.size());
    const int rounds = 3; // a station failing three rounds in a row is then asked less often
    const LuxctlRun run = runLuxctl({ "--device", dir.path() + "/line", "--timeout", "1000", "--json", "bus", "--stations",
                                      stations, "--interval", "50", "--count", QString::number(rounds * perRound) });
    QCOMPARE(run.status, late.isEmpty() ? 0 : 2);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), rounds * perRound);
    QMap<QString, QStringList> outcomes; // by station
    for (const QString &text : lines) {
        const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
        outcomes[QString::number(object.value("station").toInt())] << object.value("outcome").toString();
    }
    for (const QString &station : answered)
        QCOMPARE(outcomes.value(station), QStringList(rounds, "answered"));
    for (const QString &station : late)
        QCOMPARE(outcomes.value(station), QStringList(rounds, "unanswered"));
}

// The judgement and its reason go to standard error with --verbose only; standard output is the
// same either way.
void tst_LateBus::verboseSaysWhy()
{
    QTemporaryDir dir;
    const auto line = startLine(dir.path(), QStringLiteral("line"));
    QVERIFY(line);
    const auto slave = startSlave(dir.path(), "4=1250,5=100");
    QVERIFY(slave);
    const QStringList bus{ "--device", dir.path() + "/line", "--timeout", "1000", "bus", "--stations", "4,5", "--interval", "50", "--count", "2" };
    const LuxctlRun quiet = runLuxctl(bus);
    QCOMPARE(quiet.status, 2);
    QVERIFY2(!quiet.err.contains("lux."), qPrintable(quiet.err));
    const LuxctlRun verbose = runLuxctl(QStringList{ "--verbose" } + bus);
    QCOMPARE(verbose.status, 2);
    QVERIFY2(verbose.err.contains("lux.master: exchange 1 station 4: unanswered after"), qPrintable(verbose.err));
    QVERIFY2(verbose.err.contains("frame from station 4 function 3 set aside, the response timeout keeps running"), qPrintable(verbose.err));
    QVERIFY2(verbose.err.contains("station 5: answered after"), qPrintable(verbose.err));
    QCOMPARE(verbose.out.count('\n'), 2);
}

QTEST_MAIN(tst_LateBus)
#include "tst_latebus.moc"
