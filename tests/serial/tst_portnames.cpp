// Port number -> device: the operator's own COMn entry, an adapter assigned in the window, the
// on-board name; and a gone device never passes the number on to the next rule.
#include "pseudoterminal.h"
#include "serial/portnames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_PortNames : public QObject
{
    Q_OBJECT
private slots:
    void route_data();
    void route();
    void mappingKeptAndMoved();
    void onBoardPortsSwitchedOff();
    void settingsDirectoryOfCopies();
    void gatewayTexts_data();
    void gatewayTexts();
};

namespace {

// A settings directory: COMn entries and ports.ini as the columns of the table describe them.
// "pty" is a live pseudo-terminal, "by-id" a stable-name link to it, "gone" a device that is not there.
struct SettingsDir
{
    PseudoTerminal pty;
    QTemporaryDir dir;

    QString resolve(QString text) const
    {
        return text.replace("<pty>", pty.slavePath()).replace("<dir>", dir.path());
    }
    bool link(const QString &name, const QString &target) const
    {
        return QFile::link(resolve(target), dir.filePath(name));
    }
    bool map(int number, const QString &device) const
    {
        QFile file(dir.filePath("ports.ini"));
        return file.open(QIODevice::Append)
            && file.write(QStringLiteral("[ports]\nCOM%1=%2\n").arg(number).arg(resolve(device)).toUtf8()) > 0;
    }
};

} // namespace

void tst_PortNames::route_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("entry");   // target of the COMn link; empty: no entry
    QTest::addColumn<QString>("mapped");  // device assigned to n in ports.ini; empty: none
    QTest::addColumn<int>("via");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("device");  // empty: the route ends at nothing

    const int entry = int(PortRoute::Via::Entry);
    const int mapping = int(PortRoute::Via::Mapping);
    const int onBoard = int(PortRoute::Via::OnBoard);
    const int nothing = int(PortRoute::Via::Nothing);
    const int gateway = int(PortRoute::Via::Gateway);

    QTest::newRow("no entry, no mapping: on-board name")
        << 3 << "" << "" << onBoard << "/dev/ttyS2" << "<ttyS>";
    QTest::newRow("16th port") << 16 << "" << "" << onBoard << "/dev/ttyS15" << "<ttyS>";
    QTest::newRow("link to a live terminal") << 3 << "<pty>" << "" << entry << "<pty>" << "<pty>";
    QTest::newRow("link through a stable name resolved") << 3 << "<dir>/by-id" << "" << entry << "<dir>/by-id" << "<pty>";
    QTest::newRow("dangling link: nothing, not ttyS2")
        << 3 << "<dir>/gone" << "" << entry << "<dir>/gone" << "";
    QTest::newRow("dangling link of port 1: nothing, not ttyS0")
        << 1 << "<dir>/gone" << "" << entry << "<dir>/gone" << "";
    QTest::newRow("mapping to a present device") << 3 << "" << "<dir>/by-id" << mapping << "<dir>/by-id" << "<pty>";
    QTest::newRow("mapping to an absent device: nothing")
        << 3 << "" << "<dir>/gone" << mapping << "<dir>/gone" << "";
    QTest::newRow("the operator's link wins over a mapping")
        << 3 << "<pty>" << "<dir>/gone" << entry << "<pty>" << "<pty>";
    QTest::newRow("a dangling link wins over a present mapping")
        << 3 << "<dir>/gone" << "<dir>/by-id" << entry << "<dir>/gone" << "";
    QTest::newRow("RTU over TCP gateway") << 3 << "" << "rtu-tcp://127.0.0.1:4001" << gateway
                                          << "127.0.0.1:4001 (RTU over TCP)" << "";
    QTest::newRow("Modbus TCP gateway, IPv6") << 3 << "" << "modbus-tcp://[::1]:502" << gateway
                                              << "[::1]:502 (Modbus TCP)" << "";
    QTest::newRow("the operator's link wins over a gateway")
        << 3 << "<pty>" << "modbus-tcp://127.0.0.1:502" << entry << "<pty>" << "<pty>";
    QTest::newRow("a gateway text that is no address is a device name")
        << 3 << "" << "rtu-tcp://127.0.0.1:70000" << mapping << "rtu-tcp://127.0.0.1:70000" << "";
    QTest::newRow("zero") << 0 << "" << "" << nothing << "" << "";
    QTest::newRow("negative") << -3 << "<pty>" << "<pty>" << nothing << "" << "";
}

void tst_PortNames::route()
{
    QFETCH(int, number);
    QFETCH(QString, entry);
    QFETCH(QString, mapped);
    QFETCH(int, via);
    QFETCH(QString, named);
    QFETCH(QString, device);

    SettingsDir settings;
    QVERIFY(settings.pty.isValid());
    QVERIFY(settings.link("by-id", "<pty>"));
    // Entries and mappings for other numbers are never looked at.
    QVERIFY(settings.link(QStringLiteral("COM%1").arg(number + 1), "<pty>"));
    QVERIFY(settings.map(number + 2, "<pty>"));
    if (!entry.isEmpty())
        QVERIFY(settings.link(QStringLiteral("COM%1").arg(number), entry));
    if (!mapped.isEmpty())
        QVERIFY(settings.map(number, mapped));

    named = settings.resolve(named);
    // The on-board name is opened only where the system has it.
    device.replace("<ttyS>", QFileInfo::exists(named) ? named : QString());
    device = settings.resolve(device);

    const PortRoute route = routePort(number, settings.dir.path());
    QCOMPARE(int(route.via), via);
    QCOMPARE(route.named, named);
    QCOMPARE(route.device, device);
    QCOMPARE(portDeviceName(number, settings.dir.path()), device);
}

void tst_PortNames::mappingKeptAndMoved()
{
    QTemporaryDir dir;
    const QString ftdi = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const QString ch340 = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
    QVERIFY(portMapping(dir.path()).isEmpty());

    QVERIFY(assignPortDevice(dir.path(), 3, ftdi));
    QVERIFY(assignPortDevice(dir.path(), 12, ch340));
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 3, ftdi }, { 12, ch340 } }));

    // Another adapter behind 3 replaces the first; an adapter put behind 5 leaves 12.
    QVERIFY(assignPortDevice(dir.path(), 3, ch340));
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 3, ch340 } }));
    QVERIFY(assignPortDevice(dir.path(), 5, ch340));
    QVERIFY(assignPortDevice(dir.path(), 7, ftdi));
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 5, ch340 }, { 7, ftdi } }));
    QVERIFY(assignPortDevice(dir.path(), 5, QString()));
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 7, ftdi } }));

    // A plain text file an operator can read, and fix, by hand.
    QFile file(dir.filePath("ports.ini"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[ports]\nCOM7=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"));
    file.close();

    // Lines that are not a port number's are passed over.
    QVERIFY(file.open(QIODevice::Append));
    file.write("COMX=/dev/ttyUSB1\nCOM0=/dev/ttyUSB2\nother=/dev/ttyUSB3\nCOM9=\n");
    file.close();
    QCOMPARE(portMapping(dir.path()), (QMap<int, QString>{ { 7, ftdi } }));

    QVERIFY(!assignPortDevice(dir.path(), 0, ftdi));
    // A settings directory that cannot be made (a file stands in its place) is reported.
    QFile blocker(dir.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY(!assignPortDevice(dir.filePath("blocked"), 3, ftdi));
}

// Off in a settings directory, a number with neither entry nor assignment leads nowhere, never
// to /dev/ttyS{n-1}; entries and assignments still lead where they did. The switch and the
// assignments share ports.ini, in either order.
void tst_PortNames::onBoardPortsSwitchedOff()
{
    SettingsDir settings;
    QVERIFY(settings.pty.isValid());
    const QString dir = settings.dir.path();
    QVERIFY(onBoardPortsEnabled(dir));
    QCOMPARE(routePort(1, dir).via, PortRoute::Via::OnBoard);

    QVERIFY(settings.map(2, "<pty>"));
    // As ./run writes it: appended after the assignments.
    QFile ini(settings.dir.filePath("ports.ini"));
    QVERIFY(ini.open(QIODevice::Append));
    ini.write("[General]\nonBoardPorts=false\n");
    ini.close();
    QVERIFY(settings.link("COM3", "<pty>"));
    QVERIFY(!onBoardPortsEnabled(dir));
    QCOMPARE(routePort(1, dir), (PortRoute{ PortRoute::Via::Unrouted, {}, {}, {} }));
    QCOMPARE(routePort(16, dir).via, PortRoute::Via::Unrouted);
    QCOMPARE(routePort(2, dir), (PortRoute{ PortRoute::Via::Mapping, settings.pty.slavePath(), settings.pty.slavePath(), {} }));
    QCOMPARE(routePort(3, dir).device, settings.pty.slavePath());

    // A later assignment keeps the switch, and the switch keeps the assignments.
    QVERIFY(assignPortDevice(dir, 4, settings.pty.slavePath()));
    QVERIFY(!onBoardPortsEnabled(dir));
    QCOMPARE(portMapping(dir), (QMap<int, QString>{ { 4, settings.pty.slavePath() } }));
    QVERIFY(setOnBoardPortsEnabled(dir, true));
    QCOMPARE(portMapping(dir), (QMap<int, QString>{ { 4, settings.pty.slavePath() } }));
    QCOMPARE(routePort(1, dir).via, PortRoute::Via::OnBoard);
    QCOMPARE(routePort(1, dir).named, QStringLiteral("/dev/ttyS0"));
}

void tst_PortNames::settingsDirectoryOfCopies()
{
    QTemporaryDir portable;
    QTemporaryDir config;
    const QString configDir = config.filePath("luxtool");
    // A portable copy: beside the program, byte for byte as always.
    QCOMPARE(settingsDirectory(portable.path(), configDir), portable.path());
    QVERIFY(!QFileInfo::exists(configDir));
    // An installed copy: in the user's configuration directory, made on demand.
    QCOMPARE(settingsDirectory("/usr/bin", configDir), configDir);
    QVERIFY(QFileInfo(configDir).isDir());
    QCOMPARE(settingsDirectory("/usr/local/bin", configDir), configDir);
    // A directory that does not exist cannot be written either.
    QCOMPARE(settingsDirectory(portable.filePath("gone"), configDir), configDir);
}

void tst_PortNames::gatewayTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("modbusTcp");

    QTest::newRow("rtu, IPv4") << "rtu-tcp://192.168.1.20:4001" << true << "192.168.1.20" << 4001 << false;
    QTest::newRow("modbus, name") << "modbus-tcp://gw-3.plant.example:502" << true << "gw-3.plant.example" << 502 << true;
    QTest::newRow("modbus, IPv6") << "modbus-tcp://[fe80::1]:502" << true << "fe80::1" << 502 << true;
    QTest::newRow("highest port") << "rtu-tcp://h:65535" << true << "h" << 65535 << false;
    QTest::newRow("port 0") << "rtu-tcp://h:0" << false << "" << 0 << false;
    QTest::newRow("port too large") << "rtu-tcp://h:65536" << false << "" << 0 << false;
    QTest::newRow("no port") << "rtu-tcp://h" << false << "" << 0 << false;
    QTest::newRow("IPv6 without brackets") << "modbus-tcp://::1:502" << false << "" << 0 << false;
    QTest::newRow("a path, not a host") << "rtu-tcp:///dev/ttyUSB0:1" << false << "" << 0 << false;
    QTest::newRow("an option, not a host") << "rtu-tcp://-oProxy:22" << false << "" << 0 << false;
    QTest::newRow("space in the host") << "rtu-tcp://a b:1" << false << "" << 0 << false;
    QTest::newRow("unknown scheme") << "udp://h:1" << false << "" << 0 << false;
    QTest::newRow("a device") << "/dev/serial/by-id/usb-x" << false << "" << 0 << false;
}

// What ports.ini keeps for a gateway reads back as the same address, and nothing else is taken for one.
void tst_PortNames::gatewayTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, modbusTcp);
    const std::optional<GatewayAddress> gateway = parseGatewayText(text);
    QCOMPARE(gateway.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(gateway->host, host);
    QCOMPARE(int(gateway->port), port);
    QCOMPARE(gateway->protocol == GatewayAddress::Protocol::ModbusTcp, modbusTcp);
    QCOMPARE(gatewayText(*gateway), text);
}

QTEST_APPLESS_MAIN(tst_PortNames)
#include "tst_portnames.moc"
