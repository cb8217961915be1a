// How Windows names serial ports: the path an open takes for every COMn, where a port number
// leads, the ports the system lists with the device manager's names, and what the port list says
// of one.
#include "serial/serialdevices.h"
#include "serial/windowsports.h"

#include <QTest>

Q_DECLARE_METATYPE(SerialDevice)
Q_DECLARE_METATYPE(WindowsPortEntry)

class tst_WindowsPorts : public QObject
{
    Q_OBJECT
private slots:
    void path_data();
    void path();
    void label_data();
    void label();
    void route_data();
    void route();
    void devices_data();
    void devices();
    void portListItem_data();
    void portListItem();
};

void tst_WindowsPorts::path_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("number");

    QTest::newRow("COM1") << "COM1" << R"(\\.\COM1)" << 1;
    QTest::newRow("COM9") << "COM9" << R"(\\.\COM9)" << 9;
    // Without the prefix COM10 and above name no device.
    QTest::newRow("COM10") << "COM10" << R"(\\.\COM10)" << 10;
    QTest::newRow("COM23") << "COM23" << R"(\\.\COM23)" << 23;
    QTest::newRow("COM255") << "COM255" << R"(\\.\COM255)" << 255;
    QTest::newRow("lower case") << "com5" << R"(\\.\COM5)" << 5;
    QTest::newRow("prefixed already") << R"(\\.\COM12)" << R"(\\.\COM12)" << 12;
    QTest::newRow("COM0") << "COM0" << "" << 0;
    QTest::newRow("COM256") << "COM256" << "" << 0;
    QTest::newRow("leading zero") << "COM05" << "" << 0;
    QTest::newRow("no number") << "COM" << "" << 0;
    QTest::newRow("a file") << R"(C:\temp\COM5)" << "" << 0;
    QTest::newRow("a device of another kind") << R"(\\.\PhysicalDrive0)" << "" << 0;
    QTest::newRow("trailing text") << "COM5:" << "" << 0;
    QTest::newRow("a Linux device") << "/dev/ttyUSB0" << "" << 0;
    QTest::newRow("empty") << "" << "" << 0;
}

void tst_WindowsPorts::path()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(int, number);
    QCOMPARE(windowsPortPath(name), path);
    QCOMPARE(windowsPortNumber(name).value_or(0), number);
}

void tst_WindowsPorts::label_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("friendly");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("label");

    QTest::newRow("the device manager's name") << 3 << "USB-SERIAL CH340 (COM3)" << true << "USB-SERIAL CH340 (COM3)";
    QTest::newRow("a name without the port") << 4 << "USB Serial Port" << true << "USB Serial Port (COM4)";
    QTest::newRow("a name with another case") << 7 << "Prolific PL2303 (com7)" << true << "Prolific PL2303 (com7)";
    QTest::newRow("no name") << 1 << "" << true << "COM1";
    QTest::newRow("blank name") << 2 << "  " << true << "COM2";
    QTest::newRow("not present") << 9 << "" << false << "COM9（不存在）";
    QTest::newRow("a name kept for a port now gone") << 5 << "USB Serial Port (COM5)" << false << "COM5（不存在）";
}

void tst_WindowsPorts::label()
{
    QFETCH(int, number);
    QFETCH(QString, friendly);
    QFETCH(bool, present);
    QFETCH(QString, label);
    QCOMPARE(windowsPortLabel(number, friendly, present), label);
}

void tst_WindowsPorts::route_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("assigned"); // what ports.ini holds for the number
    QTest::addColumn<int>("via");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("modbusTcp");

    const int native = int(PortRoute::Via::Native);
    const int gateway = int(PortRoute::Via::Gateway);
    QTest::newRow("nothing assigned") << 3 << "" << native << "COM3" << "COM3" << "" << 0 << false;
    QTest::newRow("beyond the list") << 23 << "" << native << "COM23" << "COM23" << "" << 0 << false;
    QTest::newRow("an RTU over TCP gateway") << 7 << "rtu-tcp://127.0.0.1:4001" << gateway
                                             << "127.0.0.1:4001 (RTU over TCP)" << "" << "127.0.0.1" << 4001 << false;
    QTest::newRow("a Modbus TCP gateway") << 16 << "modbus-tcp://gw-3.plant.example:502" << gateway
                                          << "gw-3.plant.example:502 (Modbus TCP)" << "" << "gw-3.plant.example" << 502 << true;
    // A ports.ini carried over from Linux: its adapters name nothing here, COMn stays the system's.
    QTest::newRow("an adapter from Linux") << 2 << "/dev/serial/by-id/usb-FTDI-if00" << native << "COM2" << "COM2" << "" << 0 << false;
    QTest::newRow("a gateway text that does not parse") << 4 << "rtu-tcp://h:0" << native << "COM4" << "COM4" << "" << 0 << false;
    QTest::newRow("number 0") << 0 << "rtu-tcp://127.0.0.1:4001" << int(PortRoute::Via::Nothing) << "" << "" << "" << 0 << false;
}

void tst_WindowsPorts::route()
{
    QFETCH(int, number);
    QFETCH(QString, assigned);
    QFETCH(int, via);
    QFETCH(QString, named);
    QFETCH(QString, device);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, modbusTcp);
    const PortRoute route = windowsPortRoute(number, assigned);
    QCOMPARE(int(route.via), via);
    QCOMPARE(route.named, named);
    QCOMPARE(route.device, device);
    QCOMPARE(route.gateway.host, host);
    QCOMPARE(int(route.gateway.port), port);
    if (route.isGateway())
        QCOMPARE(route.gateway.protocol == GatewayAddress::Protocol::ModbusTcp, modbusTcp);
}

namespace {

SerialDevice listedPort(const QString &location, const QString &driver)
{
    SerialDevice device;
    device.location = location;
    device.driver = driver;
    return device;
}

// "COM3=description|manufacturer;..." of each device, in order.
QString summary(const QList<SerialDevice> &devices)
{
    QStringList parts;
    for (const SerialDevice &device : devices)
        parts << QStringLiteral("%1=%2|%3").arg(device.location, device.description, device.manufacturer);
    return parts.join(QLatin1Char(';'));
}

} // namespace

void tst_WindowsPorts::devices_data()
{
    QTest::addColumn<QList<SerialDevice>>("listed");
    QTest::addColumn<QList<WindowsPortEntry>>("described");
    QTest::addColumn<QString>("expected");

    const SerialDevice onBoard = listedPort("COM1", "Serial0");
    const SerialDevice ch340 = listedPort("COM3", "CH341SER_A64");
    const SerialDevice pair = listedPort("COM12", "VSerial7_0");
    const WindowsPortEntry ch340Entry{ "COM3", "USB-SERIAL CH340 (COM3)", "wch.cn" };
    const WindowsPortEntry onBoardEntry{ "COM1", "Communications Port (COM1)", "(Standard port types)" };

    QTest::newRow("nothing") << QList<SerialDevice>{} << QList<WindowsPortEntry>{} << "";
    QTest::newRow("listed, named by number")
        << QList<SerialDevice>{ pair, ch340, onBoard } << QList<WindowsPortEntry>{ ch340Entry, onBoardEntry }
        << "COM1=Communications Port (COM1)|(Standard port types);COM3=USB-SERIAL CH340 (COM3)|wch.cn;COM12=|";
    // A virtual pair's driver often has no device manager entry: it is offered all the same.
    QTest::newRow("listed only") << QList<SerialDevice>{ pair } << QList<WindowsPortEntry>{} << "COM12=|";
    // A modem's port is listed by the device manager under its AttachedTo.
    QTest::newRow("described only")
        << QList<SerialDevice>{} << QList<WindowsPortEntry>{ { "COM4", "Standard 33600 bps Modem", "" } }
        << "COM4=Standard 33600 bps Modem|";
    QTest::newRow("names in another case")
        << QList<SerialDevice>{ listedPort("com3", "") } << QList<WindowsPortEntry>{ { " com3 ", " USB Serial Port ", "FTDI" } }
        << "COM3=USB Serial Port|FTDI";
    QTest::newRow("a port listed twice") << QList<SerialDevice>{ ch340, listedPort("COM3", "other") }
                                         << QList<WindowsPortEntry>{ ch340Entry, { "COM3", "second", "" } }
                                         << "COM3=USB-SERIAL CH340 (COM3)|wch.cn";
    QTest::newRow("names that are no ports")
        << QList<SerialDevice>{ listedPort("LPT1", ""), listedPort("COM0", "") }
        << QList<WindowsPortEntry>{ { "", "Printer Port", "" }, { "COM256", "x", "" } } << "";
}

void tst_WindowsPorts::devices()
{
    QFETCH(QList<SerialDevice>, listed);
    QFETCH(QList<WindowsPortEntry>, described);
    QFETCH(QString, expected);
    QCOMPARE(summary(windowsPortDevices(listed, described)), expected);
}

void tst_WindowsPorts::portListItem_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<QString>("item");

    QTest::newRow("an adapter") << 3 << "" << "USB-SERIAL CH340 (COM3)";
    QTest::newRow("a port without a device manager name") << 12 << "" << "COM12";
    QTest::newRow("nothing behind it") << 5 << "" << "COM5（不存在）";
    QTest::newRow("a gateway") << 7 << "rtu-tcp://127.0.0.1:4001" << "COM7 — 127.0.0.1:4001 (RTU over TCP)";
}

void tst_WindowsPorts::portListItem()
{
    QFETCH(int, number);
    QFETCH(QString, assigned);
    QFETCH(QString, item);
    const QList<SerialDevice> devices = windowsPortDevices({ listedPort("COM3", "CH341SER_A64"), listedPort("COM12", "VSerial7_0") },
                                                           { { "COM3", "USB-SERIAL CH340 (COM3)", "wch.cn" } });
    QCOMPARE(describePort(number, windowsPortRoute(number, assigned), devices), item);
}

QTEST_GUILESS_MAIN(tst_WindowsPorts)
#include "tst_windowsports.moc"
