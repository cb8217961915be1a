// Where port n leads on Windows: the system's COMn, unless ports.ini assigns it a gateway; an
// adapter's path cannot be assigned there, a gateway can.
#include "serial/portnames.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_WindowsRoute : public QObject
{
    Q_OBJECT
private slots:
    void route_data();
    void route();
    void assign_data();
    void assign();
};

void tst_WindowsRoute::route_data()
{
    QTest::addColumn<QByteArray>("portsIni");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("via");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("endpoint");

    const auto native = int(PortRoute::Via::Native), gateway = int(PortRoute::Via::Gateway);
    QTest::newRow("no ports.ini") << QByteArray() << 3 << native << "COM3" << "";
    QTest::newRow("RTU over TCP") << QByteArray("[ports]\r\nCOM1=rtu-tcp://127.0.0.1:5020\r\n") << 1 << gateway << "" << "127.0.0.1:5020";
    QTest::newRow("Modbus TCP") << QByteArray("[ports]\r\nCOM12=modbus-tcp://[::1]:502\r\n") << 12 << gateway << "" << "[::1]:502";
    QTest::newRow("another number's gateway") << QByteArray("[ports]\r\nCOM1=rtu-tcp://127.0.0.1:5020\r\n") << 2 << native << "COM2" << "";
    // Kept from a Linux copy of the settings: COMn stays the system's own.
    QTest::newRow("an adapter's path") << QByteArray("[ports]\r\nCOM4=/dev/ttyUSB0\r\n") << 4 << native << "COM4" << "";
    QTest::newRow("not a gateway") << QByteArray("[ports]\r\nCOM5=rtu-tcp://-x:1\r\n") << 5 << native << "COM5" << "";
    QTest::newRow("on-board off") << QByteArray("[General]\r\nonBoardPorts=false\r\n") << 6 << native << "COM6" << "";
}

void tst_WindowsRoute::route()
{
    QFETCH(QByteArray, portsIni);
    QFETCH(int, number);
    QFETCH(int, via);
    QFETCH(QString, device);
    QFETCH(QString, endpoint);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!portsIni.isEmpty()) {
        QFile file(dir.filePath(QLatin1String(kPortMappingFileName)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(portsIni), portsIni.size());
    }
    const PortRoute route = routePort(number, dir.path());
    QCOMPARE(int(route.via), via);
    QCOMPARE(route.device, device);
    QCOMPARE(route.isGateway() ? gatewayEndpoint(route.gateway) : QString(), endpoint);
}

void tst_WindowsRoute::assign_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("via");

    QTest::newRow("a gateway") << "rtu-tcp://127.0.0.1:5020" << true << int(PortRoute::Via::Gateway);
    QTest::newRow("an adapter's path") << "/dev/ttyUSB0" << false << int(PortRoute::Via::Native);
    QTest::newRow("another COM port") << "COM3" << false << int(PortRoute::Via::Native);
}

void tst_WindowsRoute::assign()
{
    QFETCH(QString, device);
    QFETCH(bool, taken);
    QFETCH(int, via);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(assignPortDevice(dir.path(), 7, device), taken);
    QCOMPARE(int(routePort(7, dir.path()).via), via);
    // An empty device clears the number again.
    if (taken) {
        QVERIFY(assignPortDevice(dir.path(), 7, QString()));
        QCOMPARE(int(routePort(7, dir.path()).via), int(PortRoute::Via::Native));
    }
}

QTEST_GUILESS_MAIN(tst_WindowsRoute)
#include "tst_windowsroute.moc"
