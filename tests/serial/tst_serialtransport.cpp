// The QSerialPort transport on a pseudo-terminal: a rate the port refuses leaves the line, and the
// rate its frame gaps are reckoned from, as they were.
#include "pseudoterminal.h"
#include "serial/serialtransport.h"

#include <QSerialPort>
#include <QTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the terminal itself runs at, read through a descriptor of its own.
struct TerminalState
{
    speed_t speed = 0;
    tcflag_t parity = 0;
};

TerminalState terminalState(const QString &path)
{
    TerminalState state;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return state;
    termios tio {};
    if (tcgetattr(fd, &tio) == 0) {
        state.speed = cfgetospeed(&tio);
        state.parity = tio.c_cflag & (PARENB | PARODD);
    }
    ::close(fd);
    return state;
}

LineSettings lineAt(qint32 baud, LineSettings::Parity parity = LineSettings::Parity::None)
{
    LineSettings line;
    line.baud = baud;
    line.parity = parity;
    return line;
}

} // namespace

class tst_SerialTransport : public QObject
{
    Q_OBJECT
private slots:
    void refusedRateKeepsTheLine_data();
    void refusedRateKeepsTheLine();
    void refusedRateFailsTheOpen();
};

void tst_SerialTransport::refusedRateKeepsTheLine_data()
{
    // QSerialPort refuses a rate below 1 on every terminal: the refusal a driver gives for a rate
    // it cannot run.
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("parity");
    QTest::newRow("zero") << 0 << int(LineSettings::Parity::None);
    QTest::newRow("negative") << -19200 << int(LineSettings::Parity::None);
    QTest::newRow("zero, with even parity asked too") << 0 << int(LineSettings::Parity::Even);
}

void tst_SerialTransport::refusedRateKeepsTheLine()
{
    QFETCH(int, refused);
    QFETCH(int, parity);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    const auto transport = createSerialTransport();
    QVERIFY2(transport->open(pty.slavePath(), lineAt(9600)), qPrintable(transport->openErrorText()));
    // A change the port takes: the rate in force is the new one.
    QVERIFY(transport->setLineSettings(lineAt(19200)));
    QCOMPARE(transport->lineRate(), 19200);
    QCOMPARE(terminalState(pty.slavePath()).speed, speed_t(B19200));

    QVERIFY(!transport->setLineSettings(lineAt(refused, LineSettings::Parity(parity))));
    QCOMPARE(transport->lineRate(), 19200);
    const TerminalState state = terminalState(pty.slavePath());
    QCOMPARE(state.speed, speed_t(B19200));
    QCOMPARE(state.parity, tcflag_t(0));
    // Still open and carrying frames.
    QVERIFY(transport->isOpen());
    transport->write(QByteArray::fromHex("010300000003 05CB"));
    QCOMPARE(pty.read(8), QByteArray("\x01\x03\x00\x00\x00\x03\x05\xCB", 8));

    // A later change the port takes is applied whole.
    QVERIFY(transport->setLineSettings(lineAt(4800)));
    QCOMPARE(transport->lineRate(), 4800);
    QCOMPARE(terminalState(pty.slavePath()).speed, speed_t(B4800));
}

void tst_SerialTransport::refusedRateFailsTheOpen()
{
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    const auto transport = createSerialTransport();
    // Opened at a rate the port refuses: not open, and the rate named.
    QVERIFY(!transport->open(pty.slavePath(), lineAt(0)));
    QVERIFY(!transport->isOpen());
    QCOMPARE(transport->openError(), int(QSerialPort::UnsupportedOperationError));
    QCOMPARE(transport->openErrorText(), QStringLiteral("驱动不接受 0 波特率"));
    // The same port at a rate it runs opens.
    QVERIFY2(transport->open(pty.slavePath(), lineAt(9600)), qPrintable(transport->openErrorText()));
    QCOMPARE(transport->lineRate(), 9600);
    QCOMPARE(terminalState(pty.slavePath()).speed, speed_t(B9600));
}

QTEST_GUILESS_MAIN(tst_SerialTransport)
#include "tst_serialtransport.moc"
