// The real facility over a pseudo-terminal: what goes out, when OnComm is raised, and what happens
// when the device vanishes under an open port.
#include "pseudoterminal.h"
#include "serial/serialcommcontrol.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_SerialCommControl : public QObject
{
    Q_OBJECT
private slots:
    void writesFramesUnchanged();
    void raisesOnCommAtThreshold();
    void thresholdZeroRaisesNothing();
    void discardsWaitingInput();
    void vanishedDeviceGivesOneNotification();
    void absentPortStaysClosed();
    void refusesBadSettings();

private:
    struct Line
    {
        PseudoTerminal pty;
        QTemporaryDir dir;
        SerialCommControl port{ dir.path() };
        bool open()
        {
            if (!pty.isValid() || !QFile::link(pty.slavePath(), dir.filePath("COM3")))
                return false;
            port.setCommPort(3);
            port.setSettings("9600,N,8,1");
            port.setPortOpen(true);
            return port.portOpen();
        }
    };
};

void tst_SerialCommControl::writesFramesUnchanged()
{
    Line line;
    QVERIFY(line.open());
    line.port.setOutput(QByteArray::fromHex("01030000000305CB"));
    QCOMPARE(line.pty.read(8), QByteArray::fromHex("01030000000305CB"));
    // Bytes a line discipline would rewrite (CR, LF, XON, XOFF) go out unchanged.
    const QByteArray awkward = QByteArray::fromHex("0D0A11130A0D0000");
    line.port.setOutput(awkward);
    QCOMPARE(line.pty.read(8), awkward);
}

void tst_SerialCommControl::raisesOnCommAtThreshold()
{
    Line line;
    QVERIFY(line.open());
    QSignalSpy spy(&line.port, &CommControl::OnComm);
    line.port.setRThreshold(11);
    line.pty.write(QByteArray::fromHex("0103060001"));
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);
    line.pty.write(QByteArray::fromHex("F409291770AABB"));
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(line.port.commEvent(), int(CommControl::EventReceive));
    QCOMPARE(line.port.input(), QByteArray::fromHex("0103060001F409291770AABB"));
}

void tst_SerialCommControl::thresholdZeroRaisesNothing()
{
    Line line;
    QVERIFY(line.open());
    QSignalSpy spy(&line.port, &CommControl::OnComm);
    line.port.setRThreshold(0);
    line.pty.write(QByteArray(20, 'x'));
    QTest::qWait(150);
    QCOMPARE(spy.count(), 0);
}

void tst_SerialCommControl::discardsWaitingInput()
{
    Line line;
    QVERIFY(line.open());
    line.port.setRThreshold(0);
    line.pty.write("stale");
    QTest::qWait(100);
    line.port.setInBufferCount(0);
    QSignalSpy spy(&line.port, &CommControl::OnComm);
    line.port.setRThreshold(3);
    line.pty.write("new");
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(line.port.input(), QByteArray("new"));
}

void tst_SerialCommControl::vanishedDeviceGivesOneNotification()
{
    Line line;
    QVERIFY(line.open());
    QSignalSpy spy(&line.port, &CommControl::OnComm);
    line.port.setRThreshold(1);
    line.pty.closeMaster();
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(line.port.commEvent(), int(CommControl::EventPortLost));
    QVERIFY(!line.port.portOpen());
    QTest::qWait(200);
    QCOMPARE(spy.count(), 1);
    // Writing to the closed port is a quiet no-op.
    line.port.setOutput(QByteArray(8, '\0'));
    QVERIFY(line.port.input().isEmpty());
}

void tst_SerialCommControl::absentPortStaysClosed()
{
    QTemporaryDir dir;
    QVERIFY(QFile::link("/nonexistent/tty", dir.filePath("COM9")));
    SerialCommControl port(dir.path());
    port.setCommPort(9);
    port.setPortOpen(true);
    QVERIFY(!port.portOpen());
    port.setCommPort(0);
    QCOMPARE(port.commPort(), 9);
}

void tst_SerialCommControl::refusesBadSettings()
{
    QTemporaryDir dir;
    SerialCommControl port(dir.path());
    QVERIFY(port.setSettings("19200,N,8,1"));
    QVERIFY(port.setSettings("2400,E,7,2"));
    for (const char *bad : { "0,N,8,1", "-5,N,8,1", "9600,X,8,1", "9600,N,9,1", "9600,N,8", "fast,N,8,1" })
        QVERIFY2(!port.setSettings(bad), bad);
    QCOMPARE(port.settings(), QStringLiteral("2400,E,7,2"));
}

QTEST_GUILESS_MAIN(tst_SerialCommControl)
#include "tst_serialcommcontrol.moc"
