// luxctl's command line: what each accepted line asks for, and the usage error of each refused one.
#include "ctl/ctlcommand.h"
#include "link/numbers.h"
#include "serial/languages.h"

#include <QTest>

using lux::ctl::Command;
using lux::ctl::Connection;
using lux::ctl::Invocation;
using lux::ctl::ParsedCommandLine;

Q_DECLARE_METATYPE(Connection)
Q_DECLARE_METATYPE(Command)

class tst_CtlCommand : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void helpAndVersion();
    void stationLists_data();
    void stationLists();
};

namespace {

ParsedCommandLine parse(const QString &line)
{
    return lux::ctl::parseCommandLine(QStringList{ QStringLiteral("luxctl") } + line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// The fields a row checks, in one line: "connection port/target:tcpPort baud station timeout json |
// command interval count csv row value newAddress sweep stations mqtt ha".
QString summary(const Invocation &run)
{
    QStringList stations;
    for (const int s : run.stations)
        stations << QString::number(s);
    return QStringLiteral("%1 %2%3:%4 %5 %6 %7 %8 | %9 %10 %11 %12 %13 %14 %15 %16 [%17] %18 %19")
        .arg(int(run.connection))
        .arg(run.port)
        .arg(run.target)
        .arg(run.tcpPort)
        .arg(run.baud ? QString::number(*run.baud) : QStringLiteral("-"))
        .arg(run.station)
        .arg(run.timeoutMs ? QString::number(*run.timeoutMs) : QStringLiteral("-"))
        .arg(run.json)
        .arg(int(run.command))
        .arg(run.intervalMs)
        .arg(run.count ? QString::number(*run.count) : QStringLiteral("-"))
        .arg(run.csv.isEmpty() ? QStringLiteral("-") : run.csv)
        .arg(run.parameterRow)
        .arg(run.value.isEmpty() ? QStringLiteral("-") : run.value)
        .arg(run.newAddress)
        .arg(run.sweep)
        .arg(stations.join(QLatin1Char(',')))
        .arg(run.mqttUrl.isEmpty() ? QStringLiteral("-") : run.mqttUrl)
        .arg(run.haDiscovery);
}

} // namespace

// The reasons are compared in English, as an English operator reads them.
void tst_CtlCommand::initTestCase()
{
    installLanguage(Language::English);
}

void tst_CtlCommand::accepted_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // Connection enum: 0 saved, 1 port, 2 device, 3 rtu-tcp, 4 modbus-tcp. Command enum: 0 read,
    // 1 watch, 2 listen, 3 param get, 4 param set, 5 address get, 6 address set, 7 scan, 8 bus,
    // 9 publish.
    QTest::newRow("read, all defaults") << "read" << "0 0:0 - 1 - 0 | 0 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("read on COM3 at 19200, station 7, json")
        << "--port COM3 --baud 19200 --station 7 --json read" << "1 3:0 19200 7 - 1 | 0 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("port as a bare number, lower case com") << "--port com12 read" << "1 12:0 - 1 - 0 | 0 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("device, timeout") << "--device /dev/ttyUSB0 --timeout 250 read" << "2 0/dev/ttyUSB0:0 - 1 250 0 | 0 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("rtu over tcp") << "--rtu-tcp 127.0.0.1:4001 read" << "3 0127.0.0.1:4001 - 1 - 0 | 0 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("modbus tcp, ipv6") << "--modbus-tcp [::1]:502 read" << "4 0::1:502 - 1 - 0 | 0 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("broadcast write") << "--station 0 param set mode 2" << "0 0:0 - 0 - 0 | 4 1000 - - 1 2 0 0 [] - 0";
    QTest::newRow("broadcast address set, forced") << "--station 0 address set 7 --force" << "0 0:0 - 0 - 0 | 6 1000 - - -1 - 7 0 [] - 0";
    QTest::newRow("watch to stdout") << "watch --interval 50 --count 20 --csv -" << "0 0:0 - 1 - 0 | 1 50 20 - -1 - 0 0 [] - 0";
    QTest::newRow("options after the command") << "watch --csv log.csv --interval 60000 --json" << "0 0:0 - 1 - 1 | 1 60000 - log.csv -1 - 0 0 [] - 0";
    QTest::newRow("listen") << "listen --count 3" << "0 0:0 - 1 - 0 | 2 1000 3 - -1 - 0 0 [] - 0";
    QTest::newRow("param get, all by default") << "param get" << "0 0:0 - 1 - 0 | 3 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("param get all") << "param get all" << "0 0:0 - 1 - 0 | 3 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("param get offset") << "param get offset" << "0 0:0 - 1 - 0 | 3 1000 - - 3 - 0 0 [] - 0";
    QTest::newRow("param set scale") << "param set scale 1.25" << "0 0:0 - 1 - 0 | 4 1000 - - 0 1.25 0 0 [] - 0";
    QTest::newRow("param set mode") << "param set mode 2" << "0 0:0 - 1 - 0 | 4 1000 - - 1 2 0 0 [] - 0";
    QTest::newRow("address get") << "address get" << "0 0:0 - 1 - 0 | 5 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("address set 35 from 4") << "--station 4 address set 35" << "0 0:0 - 4 - 0 | 6 1000 - - -1 - 35 0 [] - 0";
    QTest::newRow("scan --sweep") << "scan --sweep" << "0 0:0 - 1 - 0 | 7 1000 - - -1 - 0 1 [] - 0";
    QTest::newRow("bus") << "bus --stations 1-3,7 --interval 200 --count 5" << "0 0:0 - 1 - 0 | 8 200 5 - -1 - 0 0 [1,2,3,7] - 0";
    QTest::newRow("publish, the station by default") << "--station 9 publish --mqtt mqtt://127.0.0.1:1883"
                                                     << "0 0:0 - 9 - 0 | 9 1000 - - -1 - 0 0 [9] mqtt://127.0.0.1:1883 0";
    QTest::newRow("publish several, discovery") << "publish --mqtt mqtt://broker/site7 --stations 2,1 --interval 500 --count 10 --ha-discovery"
                                                << "0 0:0 - 1 - 0 | 9 500 10 - -1 - 0 0 [1,2] mqtt://broker/site7 1";
}

void tst_CtlCommand::accepted()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    const ParsedCommandLine parsed = parse(line);
    QVERIFY2(parsed.action == ParsedCommandLine::Action::Run, qPrintable(parsed.error));
    QCOMPARE(summary(parsed.invocation), expected);
}

void tst_CtlCommand::refused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error"); // a part of the one-line reason

    QTest::newRow("no command") << "--json" << "a command is missing";
    QTest::newRow("unknown command") << "reed" << "unknown command \"reed\"";
    QTest::newRow("unknown option") << "--speed 9600 read" << "Unknown option 'speed'";
    QTest::newRow("two connections") << "--port COM1 --device /dev/ttyUSB0 read" << "at most one of";
    QTest::newRow("port not COMn") << "--port ttyUSB0 read" << "--port: COM1 to COM255";
    QTest::newRow("port 0") << "--port COM0 read" << "--port: COM1 to COM255";
    QTest::newRow("tcp without a port") << "--rtu-tcp 127.0.0.1 read" << "--rtu-tcp: HOST:PORT";
    QTest::newRow("tcp port 0") << "--modbus-tcp host:0 read" << "--modbus-tcp: HOST:PORT";
    QTest::newRow("baud not a number") << "--baud fast read" << "--baud: a rate";
    QTest::newRow("station 248") << "--station 248 read" << "--station: 0 to 247";
    QTest::newRow("station negative") << "--station=-1 read" << "--station: 0 to 247";
    QTest::newRow("timeout below 100") << "--timeout 99 read" << "--timeout: 100 to 60000 ms";
    QTest::newRow("read with an argument") << "read 5" << "read takes no arguments";
    QTest::newRow("watch without interval") << "watch --count 5" << "watch needs --interval";
    QTest::newRow("interval below 50") << "watch --interval 49" << "--interval: 50 to 60000 ms";
    QTest::newRow("count 0") << "watch --interval 100 --count 0" << "--count: 1 or more";
    QTest::newRow("csv to stdout with json") << "--json watch --interval 100 --csv -" << "choose one";
    QTest::newRow("read with an interval") << "read --interval 100" << "read does not take --interval";
    QTest::newRow("listen with csv") << "listen --csv x.csv" << "listen does not take --csv";
    QTest::newRow("param without verb") << "param scale" << "param get or param set";
    QTest::newRow("param get unknown") << "param get gain" << "scale, mode, interval, offset or all";
    QTest::newRow("param set without value") << "param set scale" << "param set NAME VALUE";
    QTest::newRow("param set all") << "param set all 1" << "scale, mode, interval or offset";
    QTest::newRow("address set 36") << "address set 36" << "1 to 35";
    QTest::newRow("address set 0") << "address set 0" << "1 to 35";
    QTest::newRow("address set without new") << "address set" << "address get, or address set NEW";
    QTest::newRow("bus without stations") << "bus --interval 100" << "bus needs --stations";
    QTest::newRow("stations backwards") << "bus --stations 5-1 --interval 100" << "--stations:";
    QTest::newRow("publish without broker") << "publish" << "publish needs --mqtt";
    // Station 0 is the broadcast: reads there are never answered, and an address set would give
    // every sensor on the bus the same address.
    QTest::newRow("read at the broadcast") << "--station 0 read" << "station 0 is the broadcast address";
    QTest::newRow("watch at the broadcast") << "--station 0 watch --interval 100" << "station 0 is the broadcast address";
    QTest::newRow("param get at the broadcast") << "--station 0 param get" << "station 0 is the broadcast address";
    QTest::newRow("address set at the broadcast") << "--station 0 address set 5" << "every sensor on the bus the address 5";
    QTest::newRow("force elsewhere") << "--force read" << "read does not take --force";
    QTest::newRow("publish to the broadcast") << "--station 0 publish --mqtt mqtt://h" << "station 0 is a broadcast";
    QTest::newRow("sweep outside scan") << "read --sweep" << "read does not take --sweep";
}

void tst_CtlCommand::refused()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    const ParsedCommandLine parsed = parse(line);
    QCOMPARE(parsed.action, ParsedCommandLine::Action::Usage);
    QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
}

void tst_CtlCommand::helpAndVersion()
{
    const ParsedCommandLine help = parse(QStringLiteral("read --help"));
    QCOMPARE(help.action, ParsedCommandLine::Action::Help);
    for (const char *part : { "--rtu-tcp <HOST:PORT>", "--json", "param set NAME VALUE", "publish --mqtt", "Exit status" })
        QVERIFY2(help.help.contains(QLatin1String(part)), part);
    QCOMPARE(parse(QStringLiteral("--version")).action, ParsedCommandLine::Action::Version);
}

void tst_CtlCommand::stationLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("stations");
    QTest::newRow("range and single") << "1-5, 7" << QList<int>{ 1, 2, 3, 4, 5, 7 };
    QTest::newRow("sorted, once each") << "7,3,3-4" << QList<int>{ 3, 4, 7 };
    QTest::newRow("the whole bus") << "247" << QList<int>{ 247 };
    QTest::newRow("broadcast is no station") << "0-2" << QList<int>{};
    QTest::newRow("beyond 247") << "240-248" << QList<int>{};
    QTest::newRow("empty item") << "1,,2" << QList<int>{};
    QTest::newRow("words") << "all" << QList<int>{};
}

void tst_CtlCommand::stationLists()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, stations);
    QCOMPARE(lux::parseStationList(text), stations);
}

QTEST_GUILESS_MAIN(tst_CtlCommand)
#include "tst_ctlcommand.moc"
