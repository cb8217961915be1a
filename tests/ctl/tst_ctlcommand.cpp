// luxctl's command line: what each accepted line asks for, and the usage error of each refused one.
#include "ctl/ctlcommand.h"
#include "link/numbers.h"
#include "serial/languages.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using lux::ctl::Command;
using lux::ctl::Connection;
using lux::ctl::Invocation;
using lux::ctl::ParsedCommandLine;

// Runs whole command lines through lux::ctl::parseCommandLine and checks what comes back, without
// starting a luxctl process. The _data functions fill tables of lines and expectations; the test
// function of the same name hands each line to parse(), checks the action and then compares either
// a part of the error or the filled Invocation. To keep a row short, summary() and
// publishSummary() flatten an Invocation into one line of columns, where "-" stands for unset or
// empty. Errors and help are compared as text, so initTestCase() has to install English before the
// first line is parsed. Station lists are also tested directly, through lux::parseStationList.
Q_DECLARE_METATYPE(Connection)
Q_DECLARE_METATYPE(Command)

class tst_CtlCommand : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this slot once before the first test function, and each _data slot before the
    // function it is named after.
    void initTestCase();
    void accepted_data();
    void accepted();
    void profileAndCommission_data();
    void profileAndCommission();
    void refused_data();
    void refused();
    void lineDirection_data();
    void lineDirection();
    void helpAndVersion();
    void stationLists_data();
    void stationLists();
    void publishSecurity_data();
    void publishSecurity();
    void configFiles_data();
    void configFiles();
};

namespace {

// Splits at spaces and drops empty parts, with no quoting: "read  5" becomes luxctl, read, 5. No
// argument in a row may therefore hold a space itself.
ParsedCommandLine parse(const QString &line)
{
    // The program name goes first, as in the argument list a real process gets; without it the
    // first word of the line would stand in its place.
    return lux::ctl::parseCommandLine(QStringList{ QStringLiteral("luxctl") } + line.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// The fields a row checks, in one line: "connection port/target:tcpPort baud station timeout json |
// command interval count csv row value newAddress sweep stations mqtt ha".
QString summary(const Invocation &run)
{
    QStringList stations;
    // The stations are printed in the order the parser left them, not sorted here, so the row that
    // gives 2,1 and expects [1,2] really checks the parser's sorting.
    for (const int s : run.stations)
        stations << QString::number(s);
    // Each arg() call fills the lowest-numbered marker still left, so the calls must stay in the
    // order of the columns. For "--port COM3 --baud 19200 --station 7 --json read" the first half
    // becomes "1 3:0 19200 7 - 1": connection 1, port 3 with an empty target, TCP port 0, the baud
    // rate, the station, no timeout, json on. A CSV name of "-" prints the same as no CSV.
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

// publish's broker options: "ca cert key user passwordFile insecure retain offlineAfter expire
// discoveryPrefix giveUp".
QString publishSummary(const Invocation &run)
{
    // The trailing underscore is needed because "or" is an operator word in C++. The "-" keeps the
    // number of columns fixed when a text is empty.
    const auto or_ = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    // The call with five texts fills %1 to %5 in one pass; the single ones after it go on from %6,
    // so a new column needs its marker and its call at the same place.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
        .arg(or_(run.mqttCa), or_(run.mqttCert), or_(run.mqttKey), or_(run.mqttUser), or_(run.mqttPasswordFile))
        .arg(run.mqttInsecure)
        .arg(run.retainState)
        .arg(run.offlineAfter)
        .arg(run.expireAfterSeconds ? QString::number(*run.expireAfterSeconds) : QStringLiteral("-"))
        .arg(run.discoveryPrefix)
        .arg(run.giveUpSeconds ? QString::number(*run.giveUpSeconds) : QStringLiteral("-"));
}

} // namespace

// The reasons are compared in English, as an English operator reads them.
void tst_CtlCommand::initTestCase()
{
    // The reasons become finished text while a line is parsed, so a language installed later would
    // not change them. Without this the rows would depend on the language of the machine running
    // the test.
    installLanguage(Language::English);
}

// The expected strings are summary() lines. A value the line does not give shows its default:
// station 1, interval 1000 ms, parameter row -1, new address 0.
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
    // The prefix is taken in either case and dropped: com12 leaves port number 12 and an empty
    // target.
    QTest::newRow("port as a bare number, lower case com") << "--port com12 read" << "1 12:0 - 1 - 0 | 0 1000 - - -1 - 0 0 [] - 0";
    // A device path goes into the target and the port number stays 0. The two are printed without
    // a gap, hence "0/dev/ttyUSB0".
    QTest::newRow("device, timeout") << "--device /dev/ttyUSB0 --timeout 250 read" << "2 0/dev/ttyUSB0:0 - 1 250 0 | 0 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("rtu over tcp") << "--rtu-tcp 127.0.0.1:4001 read" << "3 0127.0.0.1:4001 - 1 - 0 | 0 1000 - - -1 - 0 0 [] - 0";
    // The brackets keep the colons of the IPv6 address apart from the one before the port. They
    // are not part of the target: [::1]:502 gives ::1 and 502.
    QTest::newRow("modbus tcp, ipv6") << "--modbus-tcp [::1]:502 read" << "4 0::1:502 - 1 - 0 | 0 1000 - - -1 - 0 0 [] - 0";
    // Station 0 is accepted for a write, which needs no answer; the reads at station 0 are among
    // the refused rows.
    QTest::newRow("broadcast write") << "--station 0 param set mode 2" << "0 0:0 - 0 - 0 | 4 1000 - - 1 2 0 0 [] - 0";
    // Accepted because of --force. The same kind of line without it is refused in refused_data().
    QTest::newRow("broadcast address set, forced") << "--station 0 address set 7 --force" << "0 0:0 - 0 - 0 | 6 1000 - - -1 - 7 0 [] - 0";
    // 50 ms is the shortest interval taken; the refused rows try 49.
    QTest::newRow("watch to stdout") << "watch --interval 50 --count 20 --csv -" << "0 0:0 - 1 - 0 | 1 50 20 - -1 - 0 0 [] - 0";
    QTest::newRow("options after the command") << "watch --csv log.csv --interval 60000 --json" << "0 0:0 - 1 - 1 | 1 60000 - log.csv -1 - 0 0 [] - 0";
    QTest::newRow("listen") << "listen --count 3" << "0 0:0 - 1 - 0 | 2 1000 3 - -1 - 0 0 [] - 0";
    // With no name the parameter row is -1, meaning all, the same as when "all" is written out. A
    // name gives its row instead: offset is 3 below, scale 0, mode 1.
    QTest::newRow("param get, all by default") << "param get" << "0 0:0 - 1 - 0 | 3 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("param get all") << "param get all" << "0 0:0 - 1 - 0 | 3 1000 - - -1 - 0 0 [] - 0";
    QTest::newRow("param get offset") << "param get offset" << "0 0:0 - 1 - 0 | 3 1000 - - 3 - 0 0 [] - 0";
    // The value is kept as the text typed, next to its parameter row: "0 1.25" here, "1 2" for
    // mode 2.
    QTest::newRow("param set scale") << "param set scale 1.25" << "0 0:0 - 1 - 0 | 4 1000 - - 0 1.25 0 0 [] - 0";
    QTest::newRow("param set mode") << "param set mode 2" << "0 0:0 - 1 - 0 | 4 1000 - - 1 2 0 0 [] - 0";
    QTest::newRow("address get") << "address get" << "0 0:0 - 1 - 0 | 5 1000 - - -1 - 0 0 [] - 0";
    // Two addresses are involved: station 4 is where the sensor answers now, 35 the one it is to
    // get, and also the highest that may be given.
    QTest::newRow("address set 35 from 4") << "--station 4 address set 35" << "0 0:0 - 4 - 0 | 6 1000 - - -1 - 35 0 [] - 0";
    QTest::newRow("scan --sweep") << "scan --sweep" << "0 0:0 - 1 - 0 | 7 1000 - - -1 - 0 1 [] - 0";
    // The range is expanded, so 1-3,7 becomes four stations. The single station stays at its
    // default of 1 beside the list.
    QTest::newRow("bus") << "bus --stations 1-3,7 --interval 200 --count 5" << "0 0:0 - 1 - 0 | 8 200 5 - -1 - 0 0 [1,2,3,7] - 0";
    // Without --stations, publish uses --station as a list of one, so 9 appears both as the
    // station and in the brackets.
    QTest::newRow("publish, the station by default") << "--station 9 publish --mqtt mqtt://127.0.0.1:1883"
                                                     << "0 0:0 - 9 - 0 | 9 1000 - - -1 - 0 0 [9] mqtt://127.0.0.1:1883 0";
    QTest::newRow("publish several, discovery") << "publish --mqtt mqtt://broker/site7 --stations 2,1 --interval 500 --count 10 --ha-discovery"
                                                << "0 0:0 - 1 - 0 | 9 500 10 - -1 - 0 0 [1,2] mqtt://broker/site7 1";
}

// The action is checked before the summary, with the parser's reason as the message. A row refused
// by mistake then says why, instead of showing two long lines that differ.
void tst_CtlCommand::accepted()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    const ParsedCommandLine parsed = parse(line);
    QVERIFY2(parsed.action == ParsedCommandLine::Action::Run, qPrintable(parsed.error));
    QCOMPARE(summary(parsed.invocation), expected);
}

// Each error is a fragment, so the row fixes the part that tells the operator what is wrong and
// leaves the rest of the sentence free. Limits are tried just outside: 248 for 247, 99 for 100, 49
// for 50.
void tst_CtlCommand::refused_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error"); // a part of the one-line reason

    QTest::newRow("no command") << "--json" << "a command is missing";
    QTest::newRow("unknown command") << "reed" << "unknown command \"reed\"";
    // This wording is that of Qt's own option parser, not luxctl's, and it is matched in English
    // as well.
    QTest::newRow("unknown option") << "--speed 9600 read" << "Unknown option 'speed'";
    QTest::newRow("two connections") << "--port COM1 --device /dev/ttyUSB0 read" << "at most one of";
    QTest::newRow("port not COMn") << "--port ttyUSB0 read" << "--port: COM1 to COM255";
    QTest::newRow("port 0") << "--port COM0 read" << "--port: COM1 to COM255";
    QTest::newRow("tcp without a port") << "--rtu-tcp 127.0.0.1 read" << "--rtu-tcp: HOST:PORT";
    // Port 0 names no port one can connect to, so it gets the same reason as a missing port.
    QTest::newRow("tcp port 0") << "--modbus-tcp host:0 read" << "--modbus-tcp: HOST:PORT";
    QTest::newRow("baud not a number") << "--baud fast read" << "--baud: a rate";
    QTest::newRow("station 248") << "--station 248 read" << "--station: 0 to 247";
    QTest::newRow("station negative") << "--station=-1 read" << "--station: 0 to 247";
    QTest::newRow("timeout below 100") << "--timeout 99 read" << "--timeout: 100 to 60000 ms";
    QTest::newRow("read with an argument") << "read 5" << "read takes no arguments";
    QTest::newRow("watch without interval") << "watch --count 5" << "watch needs --interval";
    QTest::newRow("interval below 50") << "watch --interval 49" << "--interval: 50 to 60000 ms";
    QTest::newRow("count 0") << "watch --interval 100 --count 0" << "--count: 1 or more";
    // Both would write to standard output, mixing JSON and CSV lines in one stream.
    QTest::newRow("csv to stdout with json") << "--json watch --interval 100 --csv -" << "choose one";
    // An option that exists but means nothing to the command is refused, not ignored. The other
    // "does not take" rows check the same rule.
    QTest::newRow("read with an interval") << "read --interval 100" << "read does not take --interval";
    QTest::newRow("listen with csv") << "listen --csv x.csv" << "listen does not take --csv";
    QTest::newRow("param without verb") << "param scale" << "param get or param set";
    QTest::newRow("param get unknown") << "param get gain" << "scale, mode, interval, offset or all";
    QTest::newRow("param set without value") << "param set scale" << "param set NAME VALUE";
    // "all" is a name for param get but not for param set, so the list of names in this reason
    // ends without it.
    QTest::newRow("param set all") << "param set all 1" << "scale, mode, interval or offset";
    // An address to be given ends at 35, a narrower range than the 0 to 247 that --station takes.
    QTest::newRow("address set 36") << "address set 36" << "1 to 35";
    QTest::newRow("address set 0") << "address set 0" << "1 to 35";
    QTest::newRow("address set without new") << "address set" << "address get, or address set NEW";
    QTest::newRow("bus without stations") << "bus --interval 100" << "bus needs --stations";
    // A range written backwards is refused, not turned round to 1-5.
    QTest::newRow("stations backwards") << "bus --stations 5-1 --interval 100" << "--stations:";
    QTest::newRow("publish without broker") << "publish" << "publish needs --mqtt";
    // Station 0 is the broadcast: reads there are never answered, and an address set would give
    // every sensor on the bus the same address.
    QTest::newRow("read at the broadcast") << "--station 0 read" << "station 0 is the broadcast address";
    QTest::newRow("watch at the broadcast") << "--station 0 watch --interval 100" << "station 0 is the broadcast address";
    QTest::newRow("param get at the broadcast") << "--station 0 param get" << "station 0 is the broadcast address";
    // The counterpart of the accepted row with --force: without it the reason spells out the
    // consequence and the address.
    QTest::newRow("address set at the broadcast") << "--station 0 address set 5" << "every sensor on the bus the address 5";
    QTest::newRow("force elsewhere") << "--force read" << "read does not take --force";
    // As publish falls back on --station for its list, a station of 0 has to be refused here too,
    // even though no --stations was given.
    QTest::newRow("publish to the broadcast") << "--station 0 publish --mqtt mqtt://h" << "station 0 is a broadcast";
    QTest::newRow("sweep outside scan") << "read --sweep" << "read does not take --sweep";
    QTest::newRow("profile without verb") << "profile site.luxprofile" << "profile read [--save FILE], profile diff FILE";
    QTest::newRow("profile diff without file") << "profile diff" << "profile read [--save FILE], profile diff FILE";
    QTest::newRow("profile of the broadcast") << "--station 0 profile apply p" << "station 0 is a broadcast";
    QTest::newRow("save outside profile read") << "profile diff p --save q" << "profile does not take --save";
    QTest::newRow("commission without first") << "commission --profile p" << "commission needs --first N";
    // One above the last address a sensor can be given; 35 itself is accepted in
    // profileAndCommission_data().
    QTest::newRow("commission first 36") << "commission --first 36" << "commission needs --first N, the first address given (1 to 35)";
    QTest::newRow("commission with an interval") << "commission --first 5 --interval 100" << "commission does not take --interval";
    QTest::newRow("first outside commission") << "read --first 5" << "read does not take --first";
    // Plain bus takes an interval, but not together with --check; the same option is accepted in
    // the "bus" row of accepted_data().
    QTest::newRow("bus check with an interval") << "bus --stations 1-3 --check p --interval 100" << "bus does not take --interval";
    QTest::newRow("bus check without stations") << "bus --check p" << "bus --check needs --stations";
}

// These commands fill fields that summary() has no column for, so they get a line of their own.
// Command numbers go on from the list in accepted_data(): 10 profile read, 11 profile diff, 12
// profile apply, 13 commission.
void tst_CtlCommand::profileAndCommission_data()
{
    QTest::addColumn<QString>("line");
    // command station | file first record checkBus note count stations
    QTest::addColumn<QString>("summary");
    QTest::newRow("profile read") << "profile read" << "10 1 | - 0 - 0 - - []";
    // The file named by --save lands in the same field as the file argument of diff and apply; the
    // command number tells whether it is written or read.
    QTest::newRow("profile read, saved") << "--station 4 profile read --save site.luxprofile" << "10 4 | site.luxprofile 0 - 0 - - []";
    QTest::newRow("profile diff") << "profile diff site.luxprofile" << "11 1 | site.luxprofile 0 - 0 - - []";
    QTest::newRow("profile apply") << "--station 35 profile apply a.luxprofile" << "12 35 | a.luxprofile 0 - 0 - - []";
    // The note is a single word because parse() splits at every space. --check-bus shows as the 1
    // between the record and the note.
    QTest::newRow("commission, all options")
        << "commission --first 5 --profile p --record r.csv --count 3 --check-bus --note hall" << "13 1 | p 5 r.csv 1 hall 3 []";
    QTest::newRow("commission, first only") << "commission --first 35" << "13 1 | - 35 - 0 - - []";
    // Still command 8, the same as plain bus. What marks it as a check is the profile file being
    // set.
    QTest::newRow("bus check") << "bus --stations 5-7 --check p" << "8 1 | p 0 - 0 - - [5,6,7]";
}

void tst_CtlCommand::profileAndCommission()
{
    QFETCH(QString, line);
    // This local name hides the function summary() for the rest of the body, so the line is put
    // together in place below.
    QFETCH(QString, summary);
    const ParsedCommandLine parsed = parse(line);
    QVERIFY2(parsed.action == ParsedCommandLine::Action::Run, qPrintable(parsed.error));
    const Invocation &run = parsed.invocation;
    QStringList stations;
    for (const int s : run.stations)
        stations << QString::number(s);
    const auto orDash = [](const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; };
    // The order of the calls follows the columns named in profileAndCommission_data(). For
    // "commission --first 35" it gives "13 1 | - 35 - 0 - - []".
    QCOMPARE(QStringLiteral("%1 %2 | %3 %4 %5 %6 %7 %8 [%9]")
                 .arg(int(run.command))
                 .arg(run.station)
                 .arg(orDash(run.profileFile))
                 .arg(run.firstAddress)
                 .arg(orDash(run.recordFile))
                 .arg(run.checkBus)
                 .arg(orDash(run.note))
                 .arg(run.count ? QString::number(*run.count) : QStringLiteral("-"))
                 .arg(stations.join(QLatin1Char(','))),
             summary);
}

// A line accepted by mistake already fails at the action; after that, the reason has to contain
// the row's fragment anywhere in its text.
void tst_CtlCommand::refused()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    const ParsedCommandLine parsed = parse(line);
    QCOMPARE(parsed.action, ParsedCommandLine::Action::Usage);
    QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
}

// RTS and DTR have no column in summary(), hence this table. When the error column is filled, the
// two word columns are not looked at and their "-" has no meaning.
void tst_CtlCommand::lineDirection_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("rts");   // the word chosen, "-" for none (luxtool.ini's)
    QTest::addColumn<QString>("dtr");
    QTest::addColumn<QString>("error"); // a part of the one-line reason; empty: accepted

    QTest::newRow("none") << "--port COM3 read" << "-" << "-" << "";
    QTest::newRow("RS-485 toggle") << "--port COM3 --rts toggle read" << "toggle" << "-" << "";
    // The words are taken in any case and come back in lower case: OFF gives off, On gives on.
    QTest::newRow("both, any case") << "--device /dev/ttyUSB0 --rts OFF --dtr On watch --interval 100" << "off" << "on" << "";
    // No connection is named, so the option applies to the saved one and is not refused as it is
    // with a gateway.
    QTest::newRow("DTR off, the saved port") << "--dtr off read" << "-" << "off" << "";
    QTest::newRow("RTS not a choice") << "--rts auto read" << "-" << "-" << "--rts: toggle, on or off, not \"auto\"";
    // Leaving the option out is the way to choose nothing, which shows as "-"; there is no word
    // for it on the command line.
    QTest::newRow("the driver's is no choice") << "--rts driver read" << "-" << "-" << "--rts: toggle, on or off";
    // toggle is a choice for RTS alone, so the reason for DTR lists just on and off.
    QTest::newRow("DTR toggles not") << "--dtr toggle read" << "-" << "-" << "--dtr: on or off, not \"toggle\"";
    // RTS and DTR are lines of a serial port on this machine; a network connection has none to
    // set.
    QTest::newRow("over a gateway") << "--rtu-tcp 127.0.0.1:4001 --rts toggle read" << "-" << "-" << "only for a serial port";
    QTest::newRow("over Modbus TCP") << "--modbus-tcp 127.0.0.1:502 --dtr on read" << "-" << "-" << "only for a serial port";
}

void tst_CtlCommand::lineDirection()
{
    QFETCH(QString, line);
    QFETCH(QString, rts);
    QFETCH(QString, dtr);
    QFETCH(QString, error);
    const ParsedCommandLine parsed = parse(line);
    if (!error.isEmpty()) {
        QCOMPARE(parsed.action, ParsedCommandLine::Action::Usage);
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
        // The checks below read the invocation, which has a meaning just for a line that is to be
        // run.
        return;
    }
    QVERIFY2(parsed.action == ParsedCommandLine::Action::Run, qPrintable(parsed.error));
    // Both settings are optional, so they are read after testing that they are set; "-" stands for
    // not chosen.
    QCOMPARE(parsed.invocation.rts ? rtsWord(*parsed.invocation.rts) : QStringLiteral("-"), rts);
    QCOMPARE(parsed.invocation.dtr ? dtrWord(*parsed.invocation.dtr) : QStringLiteral("-"), dtr);
}

void tst_CtlCommand::helpAndVersion()
{
    // --help is obeyed even though a complete command stands before it.
    const ParsedCommandLine help = parse(QStringLiteral("read --help"));
    QCOMPARE(help.action, ParsedCommandLine::Action::Help);
    // One sample from each kind of content: options with their value names, command usage and the
    // exit statuses. Plain C strings let the missing part serve directly as the failure message.
    for (const char *part : { "--rtu-tcp <HOST:PORT>", "--json", "param set NAME VALUE", "publish --mqtt", "Exit status" })
        QVERIFY2(help.help.contains(QLatin1String(part)), part);
    QCOMPARE(parse(QStringLiteral("--version")).action, ParsedCommandLine::Action::Version);
}

// An empty list is how parseStationList reports a text it does not accept, so the rows expecting
// {} are the refused ones.
void tst_CtlCommand::stationLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("stations");
    // The space after the comma is allowed. parse() could not pass this text on as one argument,
    // but here it reaches the function whole.
    QTest::newRow("range and single") << "1-5, 7" << QList<int>{ 1, 2, 3, 4, 5, 7 };
    // 3 is named twice, once alone and once in 3-4, and comes out once; 7 moves to the end.
    QTest::newRow("sorted, once each") << "7,3,3-4" << QList<int>{ 3, 4, 7 };
    // A single number is a single station, whatever the row's name suggests: the result holds 247
    // alone, the highest station allowed.
    QTest::newRow("the whole bus") << "247" << QList<int>{ 247 };
    // One station out of range refuses the whole text: 0-2 does not shrink to 1 and 2, nor 240-248
    // below to 240 to 247.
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

// An expectation starting with "usage: " marks a refused line, and what follows is a part of the
// reason. Otherwise it is the whole publishSummary() line of an accepted one.
void tst_CtlCommand::publishSecurity_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected"); // publishSummary, or "usage: " and a part of the reason

    // The defaults in one place: offline after 3, discovery prefix homeassistant, both switches
    // off and the rest unset.
    QTest::newRow("plain, every default") << "publish --mqtt mqtt://h" << "- - - - - 0 0 3 - homeassistant -";
    QTest::newRow("TLS with a CA and a login")
        << "publish --mqtt mqtts://h/site --mqtt-ca /etc/ca.pem --mqtt-user site7 --mqtt-password-file /etc/pw"
        << "/etc/ca.pem - - site7 /etc/pw 0 0 3 - homeassistant -";
    QTest::newRow("mutual TLS, insecure") << "publish --mqtt mqtts://h --mqtt-cert c.pem --mqtt-key k.pem --mqtt-insecure"
                                          << "- c.pem k.pem - - 1 0 3 - homeassistant -";
    // A user without a password file is accepted, while a password file without a user is refused
    // further down.
    QTest::newRow("a login on a plain broker, the password from the environment") << "publish --mqtt mqtt://h --mqtt-user u"
                                                                                   << "- - - u - 0 0 3 - homeassistant -";
    // The columns have a fixed order, whatever the order on the line: insecure 0, retain 1,
    // offline after 5, expire 120, the prefix, give up 10.
    QTest::newRow("availability, discovery, retain, give-up")
        << "publish --mqtt mqtt://h --offline-after 5 --ha-discovery --expire-after 120 --discovery-prefix ha/site --retain-state --give-up 10"
        << "- - - - - 0 1 5 120 ha/site 10";
    // There is no such option. A command line can be seen in the system's process list, so a
    // password does not belong there.
    QTest::newRow("no password option") << "publish --mqtt mqtt://h --mqtt-user u --mqtt-password x" << "usage: Unknown option 'mqtt-password'";
    QTest::newRow("a password in the URL") << "publish --mqtt mqtt://u:secret@h" << "usage: --mqtt: no user, query or fragment in the URL";
    QTest::newRow("TLS options on a plain broker") << "publish --mqtt mqtt://h --mqtt-ca ca.pem" << "usage: are for mqtts:// brokers";
    QTest::newRow("insecure on a plain broker") << "publish --mqtt mqtt://h --mqtt-insecure" << "usage: are for mqtts:// brokers";
    QTest::newRow("a certificate without its key") << "publish --mqtt mqtts://h --mqtt-cert c.pem" << "usage: --mqtt-cert and --mqtt-key go together";
    QTest::newRow("a password file without a user") << "publish --mqtt mqtt://h --mqtt-password-file pw" << "usage: --mqtt-password-file needs --mqtt-user";
    QTest::newRow("offline after 0") << "publish --mqtt mqtt://h --offline-after 0" << "usage: --offline-after: 1 to 1000";
    QTest::newRow("expire without discovery") << "publish --mqtt mqtt://h --expire-after 60" << "usage: --expire-after goes with --ha-discovery";
    // # is an MQTT wildcard, allowed in subscriptions but not in a topic that is published to.
    QTest::newRow("discovery prefix with a wildcard") << "publish --mqtt mqtt://h --ha-discovery --discovery-prefix ha/#" << "usage: --discovery-prefix:";
    QTest::newRow("discovery prefix ending in /") << "publish --mqtt mqtt://h --ha-discovery --discovery-prefix ha/" << "usage: --discovery-prefix:";
    QTest::newRow("give up after 0 s") << "publish --mqtt mqtt://h --give-up 0" << "usage: --give-up: 1 to 86400 s";
    // 4 and 3601 lie just outside the two ends of the range.
    QTest::newRow("a keep-alive libmosquitto refuses") << "publish --mqtt mqtt://h --mqtt-keepalive 4" << "usage: --mqtt-keepalive: 5 to 3600 s, not \"4\"";
    QTest::newRow("a keep-alive past an hour") << "publish --mqtt mqtt://h --mqtt-keepalive 3601" << "usage: --mqtt-keepalive: 5 to 3600 s";
    QTest::newRow("a keep-alive outside publish") << "watch --interval 50 --mqtt-keepalive 5" << "usage: watch does not take --mqtt-keepalive";
    QTest::newRow("broker options outside publish") << "read --mqtt-user u" << "usage: read does not take --mqtt-user";
    QTest::newRow("another scheme") << "publish --mqtt ws://h" << "usage: --mqtt: mqtt://HOST[:PORT][/PREFIX] or mqtts://";
}

void tst_CtlCommand::publishSecurity()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    const ParsedCommandLine parsed = parse(line);
    if (expected.startsWith(QLatin1String("usage: "))) {
        QCOMPARE(parsed.action, ParsedCommandLine::Action::Usage);
        // mid(7) cuts off "usage: ", which is seven characters long with its space.
        QVERIFY2(parsed.error.contains(expected.mid(7)), qPrintable(parsed.error));
        return;
    }
    QVERIFY2(parsed.action == ParsedCommandLine::Action::Run, qPrintable(parsed.error));
    QCOMPARE(publishSummary(parsed.invocation), expected);
}

// The keys of a file are the long option names without their dashes. The expected line joins both
// summaries, since a file can set connection and broker options alike.
void tst_CtlCommand::configFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("line"); // FILE stands for the file's path
    QTest::addColumn<QString>("expected"); // summary | publishSummary, or "usage: " and a part of the reason

    // Holds a comment line, options with values and two switches. A switch needs true or false
    // here, while on the command line its presence is enough.
    const QByteArray site = "# site 7\n"
                            "device = /dev/ttyUSB0\n"
                            "baud = 19200\n"
                            "stations = 1-3,5\n"
                            "interval = 5000\n"
                            "mqtt = mqtts://broker.site7:8883/site7\n"
                            "mqtt-ca = /etc/luxtool/ca.pem\n"
                            "mqtt-user = site7\n"
                            "mqtt-password-file = /etc/luxtool/publish-site7.password\n"
                            "ha-discovery = true\n"
                            "retain-state = false\n";
    // The file's values arrive as if typed: 1-3,5 becomes [1,2,3,5], interval 5000 replaces the
    // default 1000, ha-discovery true gives 1 and retain-state false gives 0.
    QTest::newRow("a service's file")
        << site << "publish --config FILE"
        << "2 0/dev/ttyUSB0:0 19200 1 - 0 | 9 5000 - - -1 - 0 0 [1,2,3,5] mqtts://broker.site7:8883/site7 1 | "
           "/etc/luxtool/ca.pem - - site7 /etc/luxtool/publish-site7.password 0 0 3 - homeassistant -";
    // The interval is in both places, and the 1000 of the command line replaces the file's 5000.
    // The count is added, and everything else still comes from the file.
    QTest::newRow("the command line wins") << site << "publish --config FILE --interval 1000 --count 4"
                                           << "2 0/dev/ttyUSB0:0 19200 1 - 0 | 9 1000 4 - -1 - 0 0 [1,2,3,5] mqtts://broker.site7:8883/site7 1 | "
                                              "/etc/luxtool/ca.pem - - site7 /etc/luxtool/publish-site7.password 0 0 3 - homeassistant -";
    // The key gets a reason of its own that names the right one, unlike the unknown key in the
    // next row.
    QTest::newRow("the password inline") << QByteArray("mqtt = mqtt://h\nmqtt-user = u\nmqtt-password = secret\n") << "publish --config FILE"
                                         << "usage: the password goes in a file of its own, named by mqtt-password-file";
    QTest::newRow("an unknown key") << QByteArray("mqtt = mqtt://h\nbrokr = x\n") << "publish --config FILE" << "usage: no option \"brokr\"";
    QTest::newRow("a switch neither true nor false") << QByteArray("mqtt = mqtt://h\nretain-state = sometimes\n") << "publish --config FILE"
                                                     << "usage: retain-state: true or false, not \"sometimes\"";
    // The value passes the same range check as on the command line and gets the same reason, with
    // the option's dashes.
    QTest::newRow("a value the command line would refuse") << QByteArray("mqtt = mqtt://h\ninterval = 10\n") << "publish --config FILE"
                                                           << "usage: --interval: 50 to 60000 ms";
    // This line has no FILE in it, so the file the test writes, empty here, is not the one named.
    QTest::newRow("no such file") << QByteArray() << "publish --config /nonexistent/publish.conf" << "usage: --config: cannot read \"/nonexistent/publish.conf\"";
}

void tst_CtlCommand::configFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("publish.conf"));
    QFile config(path);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(file);
    // Closing writes out what is still buffered; the parser opens the file by its path and would
    // otherwise find it incomplete.
    config.close();
    // Every FILE in the line is replaced, so a row may use the word for the path alone. The path
    // is split at spaces like the rest, so the temporary directory's name must hold none.
    const ParsedCommandLine parsed = parse(QString(line).replace(QLatin1String("FILE"), path));
    if (expected.startsWith(QLatin1String("usage: "))) {
        QCOMPARE(parsed.action, ParsedCommandLine::Action::Usage);
        QVERIFY2(parsed.error.contains(expected.mid(7)), qPrintable(parsed.error));
        return;
    }
    QVERIFY2(parsed.action == ParsedCommandLine::Action::Run, qPrintable(parsed.error));
    QCOMPARE(summary(parsed.invocation) + QStringLiteral(" | ") + publishSummary(parsed.invocation), expected);
}

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CtlCommand)
#include "tst_ctlcommand.moc"
