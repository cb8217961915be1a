// What the drop-down says each port number reaches, from a list of devices as the system reports
// them; which reported names are phantoms; stable names of adapters.
#include "pseudoterminal.h"
#include "serial/serialdevices.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(PortRoute)

class tst_SerialDevices : public QObject
{
    Q_OBJECT
private slots:
    void describe_data();
    void describe();
    void phantom_data();
    void phantom();
    void stableName();
};

namespace {

SerialDevice ftdi()
{
    SerialDevice d;
    d.location = "/dev/ttyUSB0";
    d.stableName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    d.description = "FT232R USB UART";
    d.manufacturer = "FTDI";
    d.serialNumber = "A50285BI";
    d.usb = true;
    return d;
}

SerialDevice ch340()
{
    SerialDevice d;
    d.location = "/dev/ttyUSB1";
    d.stableName = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
    d.description = "USB Serial";
    d.manufacturer = "1a86";
    d.usb = true;
    return d;
}

SerialDevice onBoard()
{
    SerialDevice d;
    d.location = "/dev/ttyS0";
    d.uartType = 4;
    d.driver = "serial";
    return d;
}

PortRoute route(PortRoute::Via via, const QString &named, const QString &device)
{
    PortRoute r;
    r.via = via;
    r.named = named;
    r.device = device;
    return r;
}

} // namespace

void tst_SerialDevices::describe_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<PortRoute>("route");
    QTest::addColumn<QString>("expected");
    using Via = PortRoute::Via;
    const QString ftdiId = ftdi().stableName;

    QTest::newRow("mapped adapter, by its stable name")
        << 3 << route(Via::Mapping, ftdiId, "/dev/ttyUSB0")
        << "COM3 — /dev/ttyUSB0 (FT232R USB UART, FTDI, A50285BI)";
    QTest::newRow("link to the adapter's kernel name")
        << 4 << route(Via::Entry, "/dev/ttyUSB1", "/dev/ttyUSB1") << "COM4 — /dev/ttyUSB1 (USB Serial, 1a86)";
    QTest::newRow("link to a terminal the system does not list")
        << 1 << route(Via::Entry, "/dev/pts/7", "/dev/pts/7") << "COM1 — /dev/pts/7";
    QTest::newRow("mapped adapter that vanished")
        << 5 << route(Via::Mapping, "/dev/serial/by-id/usb-Prolific_PL2303-if00-port0", "")
        << "COM5 — 无设备：分配的适配器 /dev/serial/by-id/usb-Prolific_PL2303-if00-port0 未插上";
    QTest::newRow("dangling link") << 3 << route(Via::Entry, "/dev/ttyUSB3", "")
                                   << "COM3 — 无设备：链接 COM3 指向的 /dev/ttyUSB3 不存在";
    QTest::newRow("listed on-board UART") << 1 << route(Via::OnBoard, "/dev/ttyS0", "/dev/ttyS0") << "COM1 — /dev/ttyS0";
    QTest::newRow("on-board name with no UART behind it")
        << 2 << route(Via::OnBoard, "/dev/ttyS1", "/dev/ttyS1") << "COM2 — /dev/ttyS1（未检测到此串口）";
    QTest::newRow("no on-board name") << 9 << route(Via::OnBoard, "/dev/ttyS8", "") << "COM9 — 无设备：没有 /dev/ttyS8";
    QTest::newRow("on-board ports off") << 1 << route(Via::Unrouted, "", "") << "COM1 — 无设备：未分配适配器（板载串口已关闭）";
    QTest::newRow("Windows port present") << 3 << route(Via::Native, "COM3", "COM3") << "USB Serial Port (COM3)";
    QTest::newRow("Windows port absent") << 6 << route(Via::Native, "COM6", "COM6") << "COM6（不存在）";
}

void tst_SerialDevices::describe()
{
    QFETCH(int, number);
    QFETCH(PortRoute, route);
    QFETCH(QString, expected);
    SerialDevice windows;
    windows.location = "COM3";
    windows.description = "USB Serial Port";
    windows.manufacturer = "usb serial port"; // repeats are left out
    const QList<SerialDevice> devices{ ftdi(), ch340(), onBoard(), windows };
    QCOMPARE(describePort(number, route, devices), expected);
}

void tst_SerialDevices::phantom_data()
{
    QTest::addColumn<SerialDevice>("device");
    QTest::addColumn<bool>("phantom");
    SerialDevice placeholder;
    placeholder.location = "/dev/ttyS5";
    placeholder.driver = "serial8250";
    SerialDevice unknownType = onBoard();
    unknownType.uartType = 0;
    SerialDevice typed8250 = placeholder;
    typed8250.uartType = 4; // a UART is there, even under the placeholder driver
    SerialDevice pci = placeholder;
    pci.description = "PCI Express Serial Port";
    SerialDevice bare;
    bare.location = "/dev/ttyS3"; // nothing known: kept, rather than hide a port that may be real
    QTest::newRow("USB adapter") << ftdi() << false;
    QTest::newRow("on-board UART") << onBoard() << false;
    QTest::newRow("8250 placeholder") << placeholder << true;
    QTest::newRow("UART type 0") << unknownType << true;
    QTest::newRow("8250 with a UART type") << typed8250 << false;
    QTest::newRow("8250 with a description") << pci << false;
    QTest::newRow("nothing known") << bare << false;
}

void tst_SerialDevices::phantom()
{
    QFETCH(SerialDevice, device);
    QFETCH(bool, phantom);
    QCOMPARE(isPhantomPort(device), phantom);
}

void tst_SerialDevices::stableName()
{
    PseudoTerminal adapter;
    PseudoTerminal other;
    QVERIFY(adapter.isValid() && other.isValid());
    QTemporaryDir byId;
    QVERIFY(QFile::link(other.slavePath(), byId.filePath("usb-Other-if00-port0")));
    QVERIFY(QFile::link(adapter.slavePath(), byId.filePath("usb-FTDI_FT232R_A50285BI-if00-port0")));
    QVERIFY(QFile::link("/nonexistent/ttyUSB9", byId.filePath("usb-Gone-if00-port0")));

    QCOMPARE(stableDeviceName(adapter.slavePath(), byId.path()), byId.filePath("usb-FTDI_FT232R_A50285BI-if00-port0"));
    QCOMPARE(stableDeviceName("/dev/null", byId.path()), QString());
    QCOMPARE(stableDeviceName("/nonexistent/ttyUSB9", byId.path()), QString());
    QCOMPARE(stableDeviceName(adapter.slavePath(), byId.filePath("missing")), QString());

    SerialDevice device;
    device.location = adapter.slavePath();
    QCOMPARE(keptName(device), adapter.slavePath());
    device.stableName = byId.filePath("usb-FTDI_FT232R_A50285BI-if00-port0");
    QCOMPARE(keptName(device), byId.filePath("usb-FTDI_FT232R_A50285BI-if00-port0"));
}

QTEST_APPLESS_MAIN(tst_SerialDevices)
#include "tst_serialdevices.moc"
