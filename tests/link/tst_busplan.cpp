// Rounds of a bus poll as plain data: who each round asks, given how every station answered.
#include "link/busplan.h"
#include "link/numbers.h"

#include <algorithm>

#include <QTest>

class tst_BusPlan : public QObject
{
    Q_OBJECT
private slots:
    void rounds_data();
    void rounds();
    void askedInRound_data();
    void askedInRound();
    void stationsEditedKeepTheirHistory();
    void listText_data();
    void listText();
};

void tst_BusPlan::rounds_data()
{
    QTest::addColumn<QList<int>>("stations");
    // Per station, its outcome each time it is asked, in order: 'a' answered, 'x' failed.
    QTest::addColumn<QStringList>("outcomes");
    // Per round, the stations asked; then the backed-off stations after the last round.
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QList<int>>("backedOff");

    QTest::newRow("all answer") << QList<int>{ 1, 2, 3 } << QStringList{ "aaaa", "aaaa", "aaaa" }
                                << QStringList{ "1 2 3", "1 2 3", "1 2 3", "1 2 3" } << QList<int>{};
    // Three failed rounds, then asked in rounds 7, 11, 15: every fourth round.
    QTest::newRow("dead station") << QList<int>{ 1, 2, 3 } << QStringList{ "aaaaaaaaaaaa", "xxxxxxxxxxxx", "aaaaaaaaaaaa" }
                                  << QStringList{ "1 2 3", "1 2 3", "1 2 3", "1 3", "1 3", "1 3", "1 2 3", "1 3",
                                                  "1 3", "1 3", "1 2 3", "1 3" }
                                  << QList<int>{ 2 };
    // Two failures and an answer start the count again: never backed off.
    QTest::newRow("two failures reset") << QList<int>{ 4, 5 } << QStringList{ "xxaxxaxx", "aaaaaaaa" }
                                        << QStringList{ "4 5", "4 5", "4 5", "4 5", "4 5", "4 5", "4 5", "4 5" }
                                        << QList<int>{};
    // Backed off after rounds 1-3, asked in round 7 and answers: every round again from 8 on.
    QTest::newRow("recovers") << QList<int>{ 1, 2 } << QStringList{ "aaaaaaaaaa", "xxxaaaa" }
                              << QStringList{ "1 2", "1 2", "1 2", "1", "1", "1", "1 2", "1 2", "1 2", "1 2" }
                              << QList<int>{};
    // Answers once in round 7, fails again in 8-10: backed off again after three more.
    QTest::newRow("relapses") << QList<int>{ 1, 2 } << QStringList{ "aaaaaaaaaaaaaa", "xxxaxxxx" }
                              << QStringList{ "1 2", "1 2", "1 2", "1", "1", "1", "1 2", "1 2", "1 2", "1 2", "1",
                                              "1", "1", "1 2" }
                              << QList<int>{ 2 };
    // Every station dead: rounds 4-6 ask nobody, round 7 asks all.
    QTest::newRow("all dead") << QList<int>{ 1, 2 } << QStringList{ "xxxxx", "xxxxx" }
                              << QStringList{ "1 2", "1 2", "1 2", "", "", "", "1 2", "", "" } << QList<int>{ 1, 2 };
    // The order listed is the order asked.
    QTest::newRow("listed order") << QList<int>{ 9, 3, 7 } << QStringList{ "aaa", "aaa", "aaa" }
                                  << QStringList{ "9 3 7", "9 3 7", "9 3 7" } << QList<int>{};
}

void tst_BusPlan::rounds()
{
    QFETCH(QList<int>, stations);
    QFETCH(QStringList, outcomes);
    QFETCH(QStringList, asked);
    QFETCH(QList<int>, backedOff);

    lux::BusPlan plan;
    plan.setStations(stations);
    QList<int> times(stations.size(), 0);
    for (qsizetype r = 0; r < asked.size(); ++r) {
        const QList<int> round = plan.nextRound();
        QCOMPARE(plan.round(), r + 1);
        QStringList names;
        for (const int station : round)
            names << QString::number(station);
        QVERIFY2(names.join(' ') == asked[r], qPrintable(QStringLiteral("round %1 asked \"%2\", expected \"%3\"")
                                                             .arg(r + 1).arg(names.join(' '), asked[r])));
        for (const int station : round) {
            const qsizetype i = stations.indexOf(station);
            plan.record(station, outcomes[i].at(times[i]++) == 'a');
        }
    }
    QList<int> off;
    for (const int station : stations) {
        if (plan.isBackedOff(station))
            off << station;
    }
    QCOMPARE(off, backedOff);
}

void tst_BusPlan::askedInRound_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("lastAsked");
    QTest::addColumn<qint64>("round");
    QTest::addColumn<bool>("asked");

    QTest::newRow("never asked") << 0 << qint64(0) << qint64(1) << true;
    QTest::newRow("two failures") << 2 << qint64(5) << qint64(6) << true;
    QTest::newRow("three failures, next round") << 3 << qint64(5) << qint64(6) << false;
    QTest::newRow("three failures, third round after") << 3 << qint64(5) << qint64(8) << false;
    QTest::newRow("three failures, fourth round after") << 3 << qint64(5) << qint64(9) << true;
    QTest::newRow("many failures, fourth round after") << 40 << qint64(100) << qint64(104) << true;
    QTest::newRow("many failures, later still") << 40 << qint64(100) << qint64(110) << true;
}

void tst_BusPlan::askedInRound()
{
    QFETCH(int, failures);
    QFETCH(qint64, lastAsked);
    QFETCH(qint64, round);
    QFETCH(bool, asked);
    QCOMPARE(lux::isAskedInRound(failures, lastAsked, round), asked);
}

void tst_BusPlan::stationsEditedKeepTheirHistory()
{
    lux::BusPlan plan;
    plan.setStations({ 1, 2, 3 });
    for (int r = 0; r < 3; ++r) {
        for (const int station : plan.nextRound())
            plan.record(station, station == 1);
    }
    QVERIFY(plan.isBackedOff(2));
    QCOMPARE(plan.nextAskedRound(2), qint64(7));
    QCOMPARE(plan.nextAskedRound(1), qint64(4));

    // 2 stays listed and stays backed off; 3 removed and listed again starts afresh.
    plan.setStations({ 2, 1 });
    plan.setStations({ 2, 1, 3 });
    QCOMPARE(plan.nextRound(), (QList<int>{ 1, 3 }));
    QVERIFY(plan.isBackedOff(2));
    QCOMPARE(plan.failuresInARow(3), 0);

    plan.restart();
    QCOMPARE(plan.round(), qint64(0));
    QCOMPARE(plan.nextRound(), (QList<int>{ 2, 1, 3 }));
}

void tst_BusPlan::listText_data()
{
    QTest::addColumn<QList<int>>("stations");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<int>{} << "";
    QTest::newRow("one") << QList<int>{ 7 } << "7";
    QTest::newRow("run and one") << QList<int>{ 1, 2, 3, 4, 5, 7 } << "1-5, 7";
    QTest::newRow("pairs stay apart") << QList<int>{ 1, 2, 4, 5, 6 } << "1, 2, 4-6";
    QTest::newRow("order kept") << QList<int>{ 9, 3, 4, 5 } << "9, 3-5";
    QTest::newRow("ends of the range") << QList<int>{ 1, 245, 246, 247 } << "1, 245-247";
}

void tst_BusPlan::listText()
{
    QFETCH(QList<int>, stations);
    QFETCH(QString, text);
    QCOMPARE(lux::stationListText(stations), text);
    // What it writes reads back as the same stations, where the parser keeps their order.
    if (!stations.isEmpty() && std::is_sorted(stations.begin(), stations.end()))
        QCOMPARE(lux::parseStationList(text), stations);
}

QTEST_APPLESS_MAIN(tst_BusPlan)
#include "tst_busplan.moc"
