// The kernel's console is never a serial port: which ttys the system says are its console, from a
// fake sysfs, and that such a tty is not opened, scanned or offered, whatever leads to it.
#include "pseudoterminal.h"
#include "serial/openfailure.h"
#include "serial/reachableports.h"
#include "serial/commcontrol.h"
#include "serial/systemconsoles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// A sysfs with only what the console rule reads: class/tty/<name>/{active,dev}.
struct FakeSysfs
{
    QTemporaryDir root;

    void put(const QString &file, const QByteArray &content)
    {
        const QString path = root.filePath(QStringLiteral("class/tty/") + file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(content);
    }
};

// "136:5" of a character device.
QByteArray deviceNumber(const QString &device)
{
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return {};
    return QByteArray::number(major(info.st_rdev)) + ':' + QByteArray::number(minor(info.st_rdev));
}

} // namespace

class tst_SystemConsoles : public QObject
{
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void consoleIsNeitherOpenedNorScannedNorOffered();
};

void tst_SystemConsoles::rule_data()
{
    // What sysfs holds, as "file=content" lines; <pty> stands for the pseudo-terminal's device
    // number, <dir> for a directory with a link COM1 to the pseudo-terminal.
    QTest::addColumn<QStringList>("sysfs");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("console");

    QTest::newRow("console=ttyS0, the device by its number") << QStringList{ "console/active=ttyS0\n", "ttyS0/dev=<pty>\n" }
                                                            << "<pty path>" << true;
    QTest::newRow("reached through a link") << QStringList{ "console/active=ttyS0\n", "ttyS0/dev=<pty>\n" }
                                            << "<dir>/COM1" << true;
    QTest::newRow("beside the virtual terminal") << QStringList{ "console/active=tty0 ttyS0\n", "ttyS0/dev=<pty>\n" }
                                                 << "<pty path>" << true;
    QTest::newRow("tty0 names the terminal in front") << QStringList{ "console/active=tty0\n", "tty0/active=tty3\n", "tty3/dev=<pty>\n" }
                                                      << "<pty path>" << true;
    QTest::newRow("another tty is the console") << QStringList{ "console/active=ttyS1\n", "ttyS1/dev=4:65\n" }
                                                << "<pty path>" << false;
    QTest::newRow("by its name under /dev") << QStringList{ "console/active=ttyS9\n" } << "/dev/ttyS9" << true;
    QTest::newRow("a name alike is another tty") << QStringList{ "console/active=ttyS9\n" } << "/dev/ttyS90" << false;
    QTest::newRow("the system says nothing") << QStringList{} << "<pty path>" << false;
    QTest::newRow("no console at all") << QStringList{ "console/active=\n" } << "<pty path>" << false;
    QTest::newRow("names that lead out of sysfs are none") << QStringList{ "console/active=../../.. ..\n" }
                                                           << "<pty path>" << false;
    QTest::newRow("/dev/console always is") << QStringList{} << "/dev/console" << true;
}

void tst_SystemConsoles::rule()
{
    QFETCH(QStringList, sysfs);
    QFETCH(QString, device);
    QFETCH(bool, console);

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(QFile::link(pty.slavePath(), dir.filePath("COM1")));
    FakeSysfs fake;
    for (QString line : sysfs) {
        line.replace("<pty>", QString::fromLatin1(deviceNumber(pty.slavePath())));
        const qsizetype equals = line.indexOf('=');
        fake.put(line.left(equals), line.mid(equals + 1).toUtf8());
    }
    device.replace("<pty path>", pty.slavePath()).replace("<dir>", dir.path());
    QCOMPARE(SystemConsoles::read(fake.root.path()).contains(device), console);
}

void tst_SystemConsoles::consoleIsNeitherOpenedNorScannedNorOffered()
{
    // The pseudo-terminal stands for /dev/ttyS0 with console=ttyS0: COM1 leads to it.
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(QFile::link(pty.slavePath(), dir.filePath("COM1")));
    FakeSysfs fake;
    fake.put("console/active", "tty0 ttyS0\n");
    fake.put("ttyS0/dev", deviceNumber(pty.slavePath()) + '\n');
    const SystemConsoles consoles = SystemConsoles::read(fake.root.path());

    // Not opened, and the status bar (openAttempted) says why where the port would have opened.
    CommControl port(dir.path());
    port.setSysfsRoot(fake.root.path());
    QSignalSpy attempts(&port, &CommControl::openAttempted);
    port.setCommPort(1);
    port.setPortOpen(true);
    QVERIFY(!port.portOpen());
    const QString reason = QStringLiteral("COM1 未打开：%1 是系统控制台（内核在其上输出消息），不作串口使用").arg(pty.slavePath());
    QCOMPARE(port.openFailure(), reason);
    QCOMPARE(attempts.count(), 1);
    port.write(QByteArray::fromHex("01030000000305CB"));
    QCOMPARE(pty.read(1, 200), QByteArray());

    // Not scanned: the scan goes through the reachable ports.
    const QList<SerialDevice> present;
    QCOMPARE(reachablePorts(dir.path(), present, 16, consoles), QList<ReachablePort>());
    QCOMPARE(reachablePorts(dir.path(), present, 16, SystemConsoles()).size(), 1);

    // Not offered: the drop-down says what it is.
    PortRoute route = routePort(1, dir.path());
    QCOMPARE(describePort(1, route, present, consoles),
             QStringLiteral("COM1 — %1（系统控制台，不使用）").arg(pty.slavePath()));

    // The same facility opens the pseudo-terminal where the system names another console.
    fake.put("console/active", "ttyS1\n");
    port.setPortOpen(true);
    QVERIFY(port.portOpen());
    QCOMPARE(port.openFailure(), QString());
}

QTEST_GUILESS_MAIN(tst_SystemConsoles)
#include "tst_systemconsoles.moc"
