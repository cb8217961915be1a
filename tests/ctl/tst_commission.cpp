// luxctl commission against factory-fresh simulated sensors on a pseudo-terminal, connected one
// at a time as an engineer at a bench would: addresses given in turn, the profile applied and
// read back, the record written; two sensors at once refused; the bus checked afterwards.
#include "luxctlrun.h"
#include "simulator.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_Commission : public QObject
{
    Q_OBJECT
private slots:
    void threeSensorsThenTwoAtOnceThenTheBusChecked();
};

namespace {

constexpr int kLongWait = 60000;

const QByteArray kSiteProfile = R"({"format": "luxprofile", "version": 1,
 "parameters": {"scale": 1.5, "mode": 1, "interval": 60, "offset": 900}})";

// luxctl running on, its standard output gathered.
struct Running : QProcess
{
    ~Running() override
    {
        if (state() != NotRunning) {
            kill();
            waitForFinished();
        }
    }
    const QString &output()
    {
        m_out += QString::fromUtf8(readAllStandardOutput());
        return m_out;
    }

private:
    QString m_out;
};

} // namespace

void tst_Commission::threeSensorsThenTwoAtOnceThenTheBusChecked()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady", "--fresh", "--stations", "1-5" });
    QVERIFY(sim);
    const QString device = QFileInfo(sim->link).symLinkTarget();
    const QString profile = dir.filePath("site.luxprofile");
    QFile file(profile);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(kSiteProfile) == kSiteProfile.size());
    file.close();
    const QString record = dir.filePath("record.csv");

    Running commission;
    commission.start(luxctl(), { "--device", device, "--json", "commission", "--first", "5", "--profile", profile, "--record",
                                 record, "--count", "3", "--check-bus", "--note", "hall A" });
    QTRY_VERIFY_WITH_TIMEOUT(commission.output().contains("{\"event\":\"waiting\",\"address\":5}\n"), kLongWait);
    for (const int address : { 5, 6, 7 }) {
        sim->write("next\n");
        const QString done = QStringLiteral("{\"event\":\"commissioned\",\"old\":1,\"address\":%1,\"verified\":true,\"lux\":%2,"
                                            "\"temperature\":23.45,\"humidity\":60,\"scale\":1.5000,\"mode\":1,\"interval\":60,\"offset\":900}\n")
                                 .arg(address)
                                 .arg(500 + 100 * (address - 5));
        QTRY_VERIFY2_WITH_TIMEOUT(commission.output().contains(done), qPrintable(commission.output()), kLongWait);
    }
    QTRY_COMPARE_WITH_TIMEOUT(commission.state(), QProcess::NotRunning, kLongWait);
    QCOMPARE(commission.exitCode(), 0);
    // Until the next one took its place, the sensor just commissioned was told to be swapped.
    QVERIFY2(commission.output().contains("{\"event\":\"still-connected\",\"address\":5"), qPrintable(commission.output()));

    QFile rows(record);
    QVERIFY(rows.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(rows.readAll()).replace(QRegularExpression("\\d{4}-\\d\\d-\\d\\dT[0-9:.]+[+-]\\d\\d:\\d\\d"), "T");
    QCOMPARE(csv, QStringLiteral("time,port,old address,new address,scale before,scale after,mode before,mode after,interval before,"
                                 "interval after,offset before,offset after,verified,lux,temperature,humidity,note,failure\r\n"
                                 "T,%1,1,5,1.0000,1.5000,1,1,1,60,1000,900,yes,500,23.45,60,hall A,\r\n"
                                 "T,%1,1,6,1.0000,1.5000,1,1,1,60,1000,900,yes,600,23.45,60,hall A,\r\n"
                                 "T,%1,1,7,1.0000,1.5000,1,1,1,60,1000,900,yes,700,23.45,60,hall A,\r\n")
                  .arg(device));

    // A session that goes on with the same record knows the sensor still on the bench as done.
    Running goesOn;
    goesOn.start(luxctl(), { "--device", device, "--json", "commission", "--first", "8", "--record", record });
    QTRY_VERIFY2_WITH_TIMEOUT(goesOn.output().contains("{\"event\":\"still-connected\",\"address\":7}\n"), qPrintable(goesOn.output()),
                              kLongWait);
    goesOn.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(goesOn.state(), QProcess::NotRunning, kLongWait);
    QCOMPARE(goesOn.exitStatus(), QProcess::NormalExit);
    QCOMPARE(goesOn.exitCode(), 0);

    // A fourth connected together with a fifth: refused, nothing written to either.
    sim->write("next 2\n");
    QByteArray simOut;
    QTRY_VERIFY_WITH_TIMEOUT((simOut += sim->readAllStandardOutput()).contains("5 of 5 sensors connected"), kLongWait);
    Running twoAtOnce;
    twoAtOnce.start(luxctl(), { "--device", device, "--json", "commission", "--first", "8", "--profile", profile, "--record", record });
    QTRY_VERIFY_WITH_TIMEOUT(twoAtOnce.output().contains("{\"event\":\"waiting\",\"address\":8}\n"), kLongWait);
    QTRY_VERIFY2_WITH_TIMEOUT(twoAtOnce.output().contains("{\"event\":\"two-sensors\",\"address\":8"), qPrintable(twoAtOnce.output()),
                              kLongWait);
    twoAtOnce.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(twoAtOnce.state(), QProcess::NotRunning, kLongWait);
    QCOMPARE(twoAtOnce.exitStatus(), QProcess::NormalExit);
    QVERIFY2(!twoAtOnce.output().contains("\"found\""), qPrintable(twoAtOnce.output()));
    QCOMPARE(QFileInfo(record).size(), qint64(rows.size()));
    // Both still at the factory address, answering over each other.
    QCOMPARE(runLuxctl({ "--device", device, "--station", "1", "read" }).status, 4);

    // One sensor's offset changed afterwards: the bus check finds it, and a dead address.
    QCOMPARE(runLuxctl({ "--device", device, "--station", "6", "param", "set", "offset", "1200" }).status, 0);
    const LuxctlRun check = runLuxctl({ "--device", device, "--timeout", "300", "bus", "--stations", "5-7,9", "--check", profile });
    QCOMPARE(check.out, QStringLiteral("station 5  same\nstation 6  differs: offset 1200 (profile 900)\nstation 7  same\nstation 9  silent\n"));
    QCOMPARE(check.status, 2);
    const LuxctlRun json = runLuxctl({ "--device", device, "--json", "bus", "--stations", "5-7", "--check", profile });
    QCOMPARE(json.out, QStringLiteral("{\"station\":5,\"state\":\"same\"}\n{\"station\":6,\"state\":\"differs\",\"differs\":[\"offset\"]}\n"
                                      "{\"station\":7,\"state\":\"same\"}\n"));
    QCOMPARE(json.status, 5);
}

QTEST_GUILESS_MAIN(tst_Commission)
#include "tst_commission.moc"
