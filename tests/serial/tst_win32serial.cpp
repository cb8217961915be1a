// The Win32 serial transport against a real line: COMn that LUX_TEST_PORT names, with the
// simulated sensor behind it (wine maps it to a pseudo-terminal; tests/windows/luxctl-wine).
#include "serial/win32serialtransport.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

class tst_Win32Serial : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void exchange_data();
    void exchange();
    void openErrors_data();
    void openErrors();
    void absentPortIsNamed_data();
    void absentPortIsNamed();
    void closedPortWritesNothing();
    void rateTheLineCannotRun_data();
    void rateTheLineCannotRun();
    void destroyedAsItsEventsFire();

private:
    QString m_port;
};

void tst_Win32Serial::initTestCase()
{
    m_port = qEnvironmentVariable("LUX_TEST_PORT");
    QVERIFY2(!m_port.isEmpty(), "LUX_TEST_PORT names the port the simulated sensor answers on");
}

void tst_Win32Serial::exchange_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rate");
    QTest::newRow("COMn at 9600") << m_port << 9600;
    QTest::newRow(R"(\\.\COMn)") << QStringLiteral(R"(\\.\)") + m_port << 9600;
    QTest::newRow("lower case at 19200") << m_port.toLower() << 19200;
}

void tst_Win32Serial::exchange()
{
    QFETCH(QString, name);
    QFETCH(int, rate);
    Win32SerialTransport line;
    LineSettings settings;
    settings.baud = rate;
    QVERIFY2(line.open(name, settings), qPrintable(line.errorText()));
    QVERIFY(line.isOpen());
    QCOMPARE(line.lineRate(), rate);
    QSignalSpy lost(&line, &ByteTransport::lost);
    QByteArray reply;
    connect(&line, &ByteTransport::received, this, [&reply](const QByteArray &bytes) { reply += bytes; });
    // Twice: the second request finds the line as the first left it.
    for (int round = 0; round < 2; ++round) {
        reply.clear();
        line.write(QByteArray::fromHex("01030000000305CB"));
        QTRY_COMPARE(reply, QByteArray::fromHex("01030601F4092917704D31"));
    }
    QCOMPARE(lost.count(), 0);
    QCOMPARE(line.lineErrors(), 0);
    line.close();
    QVERIFY(!line.isOpen());
}

// A port another program holds is refused with ERROR_ACCESS_DENIED on Windows; wine opens it
// twice, so the words are checked from the codes.
void tst_Win32Serial::openErrors_data()
{
    QTest::addColumn<qulonglong>("code");
    QTest::addColumn<Win32SerialTransport::OpenFault>("error");
    using E = Win32SerialTransport::OpenFault;
    QTest::newRow("ERROR_ACCESS_DENIED: held by another program") << 5ULL << E::Busy;
    QTest::newRow("ERROR_SHARING_VIOLATION") << 32ULL << E::Busy;
    QTest::newRow("ERROR_FILE_NOT_FOUND: no such port") << 2ULL << E::NoDevice;
    QTest::newRow("ERROR_PATH_NOT_FOUND") << 3ULL << E::NoDevice;
    QTest::newRow("ERROR_INVALID_NAME") << 123ULL << E::NoDevice;
    QTest::newRow("ERROR_DEV_NOT_EXIST: pulled while opening") << 55ULL << E::NoDevice;
    QTest::newRow("ERROR_GEN_FAILURE: a driver's fault") << 31ULL << E::Other;
    QTest::newRow("ERROR_INVALID_FUNCTION") << 1ULL << E::Other;
}

void tst_Win32Serial::openErrors()
{
    QFETCH(qulonglong, code);
    QFETCH(Win32SerialTransport::OpenFault, error);
    QCOMPARE(Win32SerialTransport::openFaultOf((unsigned long)code), error);
}

void tst_Win32Serial::absentPortIsNamed_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("COM23, nothing behind it") << "COM23";
    QTest::newRow("COM255") << "COM255";
    QTest::newRow("not a port's name") << "COM0";
    QTest::newRow("a file's name") << "C:\\windows\\win.ini";
}

void tst_Win32Serial::absentPortIsNamed()
{
    QFETCH(QString, name);
    Win32SerialTransport line;
    QVERIFY(!line.open(name, {}));
    QVERIFY(!line.isOpen());
    QCOMPARE(line.openFault(), Win32SerialTransport::OpenFault::NoDevice);
    QCOMPARE(line.openError(), 1); // QSerialPort::DeviceNotFoundError, as every transport says it
    QVERIFY(!line.openErrorText().isEmpty());
}

void tst_Win32Serial::closedPortWritesNothing()
{
    Win32SerialTransport line;
    QSignalSpy lost(&line, &ByteTransport::lost);
    line.write(QByteArray::fromHex("01030000000305CB"));
    line.discardInput();
    QVERIFY(!line.isOpen());
    QCOMPARE(line.queuedBytes(), 0);
    QCOMPARE(lost.count(), 0);
}

// wine runs a pseudo-terminal only at the standard Unix rates and takes any other as 38400
// without an error: refused, never run at another rate.
void tst_Win32Serial::rateTheLineCannotRun_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("14400") << 14400;
    QTest::newRow("250000") << 250000;
}

void tst_Win32Serial::rateTheLineCannotRun()
{
    QFETCH(int, rate);
    Win32SerialTransport line;
    LineSettings settings;
    settings.baud = rate;
    QVERIFY(!line.open(m_port, settings));
    QCOMPARE(line.openFault(), Win32SerialTransport::OpenFault::Settings);
    QVERIFY2(line.errorText().contains(QString::number(rate)), qPrintable(line.errorText()));

    // Asked of an open line: refused, and the line goes on at the rate it had.
    settings.baud = 9600;
    QVERIFY2(line.open(m_port, settings), qPrintable(line.errorText()));
    settings.baud = rate;
    QVERIFY(!line.setLineSettings(settings));
    QCOMPARE(line.lineRate(), 9600);
    QByteArray reply;
    connect(&line, &ByteTransport::received, this, [&reply](const QByteArray &bytes) { reply += bytes; });
    line.write(QByteArray::fromHex("01030000000305CB"));
    QTRY_COMPARE(reply, QByteArray::fromHex("01030601F4092917704D31"));
    settings.baud = 19200;
    QVERIFY(line.setLineSettings(settings));
    QCOMPARE(line.lineRate(), 19200);
}

// A port closed and destroyed while its read is being cancelled, or while a reply arrives: the
// system's thread pool must never call back into a transport that is gone (under wine that
// crashed about one luxctl.exe run in two hundred, at exit).
void tst_Win32Serial::destroyedAsItsEventsFire()
{
    LineSettings settings;
    settings.baud = 9600;
    for (int round = 0; round < 150; ++round) {
        auto line = std::make_unique<Win32SerialTransport>();
        QVERIFY2(line->open(m_port, settings), qPrintable(line->errorText()));
        QByteArray reply;
        connect(line.get(), &ByteTransport::received, this, [&reply](const QByteArray &bytes) { reply += bytes; });
        line->write(QByteArray::fromHex("01030000000305CB"));
        if (round % 2) {
            // The first bytes of the reply in, the rest on its way as the port goes.
            QTRY_VERIFY(!reply.isEmpty());
            QVERIFY(QByteArray::fromHex("01030601F4092917704D31").startsWith(reply));
        } else {
            // A read of the next byte is under way: cancelled as the transport goes.
            QTRY_COMPARE(reply, QByteArray::fromHex("01030601F4092917704D31"));
        }
        line.reset();
    }
    // Late notices, had any been posted, are delivered now.
    QCoreApplication::processEvents();
    // The line answers as before after all that.
    Win32SerialTransport line;
    QVERIFY2(line.open(m_port, settings), qPrintable(line.errorText()));
    QByteArray reply;
    connect(&line, &ByteTransport::received, this, [&reply](const QByteArray &bytes) { reply += bytes; });
    line.write(QByteArray::fromHex("01030000000305CB"));
    QTRY_COMPARE(reply, QByteArray::fromHex("01030601F4092917704D31"));
}

QTEST_GUILESS_MAIN(tst_Win32Serial)
#include "tst_win32serial.moc"
