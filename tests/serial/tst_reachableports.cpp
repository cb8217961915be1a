// Which ports of the port list lead to a device: what a scan for the sensor goes through.
#include "serial/reachableports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_ReachablePorts : public QObject
{
    Q_OBJECT
private slots:
    void entriesAndAssignments();
    void onBoardPortsOnlyWhenPresent();
};

namespace {

SerialDevice present(const QString &location)
{
    SerialDevice device;
    device.location = location;
    return device;
}

} // namespace

void tst_ReachablePorts::entriesAndAssignments()
{
    QTemporaryDir dir;
    QTemporaryDir devices;
    const QString linked = devices.filePath("ttyUSB0");
    const QString assigned = devices.filePath("ttyUSB1");
    const QString beyond = devices.filePath("ttyUSB2");
    for (const QString &path : { linked, assigned, beyond }) {
        QFile device(path);
        QVERIFY(device.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(linked, dir.filePath("COM3")));
    QVERIFY(QFile::link(devices.filePath("gone"), dir.filePath("COM2"))); // the adapter unplugged
    QVERIFY(QFile::link(beyond, dir.filePath("COM17")));                  // beyond the list
    QVERIFY(assignPortDevice(dir.path(), 5, assigned));
    QVERIFY(assignPortDevice(dir.path(), 6, devices.filePath("unplugged")));
    QVERIFY(assignPortDevice(dir.path(), 8, "modbus-tcp://192.168.1.20:502")); // reached or not: the scan finds out

    // /dev/ttyS1 and /dev/ttyS5 said present: behind a dead entry or assignment they are still
    // out of reach, since a dead route never falls through to the on-board port.
    const QList<SerialDevice> system{ present("/dev/ttyS1"), present("/dev/ttyS5") };
    const QList<ReachablePort> expected{
        { 3, QFileInfo(linked).canonicalFilePath() },
        { 5, QFileInfo(assigned).canonicalFilePath() },
        { 8, "192.168.1.20:502 (Modbus TCP)", true },
    };
    QCOMPARE(reachablePorts(dir.path(), system, 16), expected);
}

void tst_ReachablePorts::onBoardPortsOnlyWhenPresent()
{
    if (!QFileInfo::exists("/dev/ttyS0"))
        QSKIP("this machine has no /dev/ttyS0 to stand for an on-board port");
    QTemporaryDir dir;
    // The name exists either way; only when the system reports a UART behind it is it a port.
    // (No console here, whatever this machine's is.)
    const SystemConsoles none;
    QCOMPARE(reachablePorts(dir.path(), { present("/dev/ttyS0") }, 1, none), QList<ReachablePort>({ { 1, "/dev/ttyS0" } }));
    QCOMPARE(reachablePorts(dir.path(), { present("/dev/ttyS3") }, 1, none), QList<ReachablePort>());

    // With console=ttyS0 it is no port at all, present or not.
    QTemporaryDir sysfs;
    QVERIFY(QDir(sysfs.path()).mkpath("class/tty/console"));
    QFile active(sysfs.filePath("class/tty/console/active"));
    QVERIFY(active.open(QIODevice::WriteOnly));
    active.write("tty0 ttyS0\n");
    active.close();
    QCOMPARE(reachablePorts(dir.path(), { present("/dev/ttyS0") }, 1, SystemConsoles::read(sysfs.path())),
             QList<ReachablePort>());
}

QTEST_APPLESS_MAIN(tst_ReachablePorts)
#include "tst_reachableports.moc"
