// The main window on a port assigned a network gateway: a transparent serial server that splits
// its replies into single bytes, a libmodbus Modbus TCP server, and a gateway that is not there yet.
#include "consolefixture.h"
#include "console/frmmain.h"
#include "loopback.h"
#include "master/modbusmaster.h"
#include "records/recordsfeed.h"
#include "serial/toolsettings.h"
#include "serial/portnames.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class tst_GatewayWindow : public QObject
{
    Q_OBJECT
private slots:
    void rtuOverTcpRepliesInSingleBytes();
    void modbusTcpAgainstLibmodbus();
    void gatewayNotThereYet();
    void echoingLine();
};

namespace {

constexpr int kLongWait = 30000;

void mapCom5(const QString &dir, const QByteArray &gateway)
{
    QFile file(QDir(dir).filePath(QStringLiteral("ports.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[ports]\nCOM5=" + gateway + "\n");
}

// What the port list says of COM5 once it is opened.
QString com5Description(frmMain &window, const ConsoleUi &ui)
{
    emit window.portListOpening();
    return ui.Combo1->itemData(4, frmMain::kPortDescriptionRole).toString();
}

QString statusText(const MainWindow &shell, const char *name)
{
    return shell.findChild<QLabel *>(QLatin1String(name))->text();
}

// The main window on COM5, which ports.ini assigns the given gateway ("rtu-tcp://…").
struct Com5Window
{
    explicit Com5Window(const QByteArray &gateway)
    {
        mapCom5(dir.path(), gateway);
        writeCommSet(dir.path(), "5,9600\r\n");
        shell = std::make_unique<MainWindow>(serial, dir.path(), &seam);
        shell->console().load();
    }
    frmMain &window() const { return shell->console(); }

    QTemporaryDir dir;
    CommControl serial{ dir.path() };
    RecordingSeam seam;
    std::unique_ptr<MainWindow> shell;
};

} // namespace

void tst_GatewayWindow::rtuOverTcpRepliesInSingleBytes()
{
    FakeGateway gateway(8, [](QTcpSocket &socket, const QByteArray &request, int) {
        if (request != QByteArray::fromHex("01030000000305CB"))
            return;
        const QByteArray answer = QByteArray::fromHex("01030601F4092917704D31");
        for (qsizetype i = 0; i < answer.size(); ++i) {
            QTimer::singleShot(int(2 * i), &socket, [&socket, answer, i] {
                socket.write(answer.sliced(i, 1));
                socket.flush();
            });
        }
    });
    Com5Window f("rtu-tcp://" + loopbackAddress(gateway.port()).toLatin1());
    MainWindow &shell = *f.shell;
    CommControl &serial = f.serial;
    RecordingSeam &seam = f.seam;
    frmMain &window = f.window();
    const ConsoleUi ui(window);
    QTRY_VERIFY_WITH_TIMEOUT(serial.portOpen(), kLongWait);
    QCOMPARE(shell.master().framing(), lux::Framing::Rtu);
    QCOMPARE(com5Description(window, ui), QStringLiteral("COM5 — %1 (RTU over TCP)").arg(loopbackAddress(gateway.port())));

    ui.comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue[0]->text(), QStringLiteral("500"), kLongWait);
    QCOMPARE(ui.txtValue[1]->text(), QStringLiteral("23.45"));
    QCOMPARE(ui.txtValue[2]->text(), QStringLiteral("60"));
    QTRY_VERIFY(statusText(shell, "lastOutcome").startsWith(QString::fromUtf8("正常")));
    QCOMPARE(seam.boxes.size(), 0);
}

// A Modbus TCP gateway: measurement and parameters answered; the address read, which no Modbus
// TCP server knows, refused in the status bar's words; listening for uploads said to be in vain.
void tst_GatewayWindow::modbusTcpAgainstLibmodbus()
{
    const quint16 port = freePort();
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/modbusslave"), { "tcp", QString::number(port) });
    QVERIFY(server.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.readAllStandardError().contains("ready") || server.state() != QProcess::Running; }, kLongWait));
    QCOMPARE(server.state(), QProcess::Running);

    Com5Window f("modbus-tcp://" + loopbackAddress(port).toLatin1());
    MainWindow &shell = *f.shell;
    CommControl &serial = f.serial;
    RecordingSeam &seam = f.seam;
    frmMain &window = f.window();
    const ConsoleUi ui(window);
    QTRY_VERIFY_WITH_TIMEOUT(serial.portOpen(), kLongWait);
    QCOMPARE(shell.master().framing(), lux::Framing::Mbap);
    QCOMPARE(com5Description(window, ui), QStringLiteral("COM5 — %1 (Modbus TCP)").arg(loopbackAddress(port)));

    ui.comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue[0]->text(), QStringLiteral("500"), kLongWait);
    QCOMPARE(ui.txtValue[1]->text(), QStringLiteral("23.45"));
    QCOMPARE(ui.txtValue[2]->text(), QStringLiteral("60"));
    // What went on the wire: the MBAP frame, no RTU frame with a CRC.
    QCOMPARE(ui.txtCommand->text(), QStringLiteral("00 01 00 00 00 06 01 03 00 00 00 03 "));

    ui.txtsetValue[1]->setText("1200");
    ui.cmdSet[1]->click();
    QTRY_VERIFY_WITH_TIMEOUT(shell.master().isIdle(), kLongWait);
    ui.txtsetValue[1]->clear();
    ui.cmdREAD[1]->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtsetValue[1]->text(), QStringLiteral("1200"), kLongWait);

    ui.cmdReadAdd->click();
    QTRY_COMPARE_WITH_TIMEOUT(statusText(shell, "lastOutcome"), QString::fromUtf8("异常码 01 非法功能"), kLongWait);

    ui.Command1->click();
    QTRY_VERIFY(statusText(shell, "lastOutcome").startsWith(QString::fromUtf8("Modbus TCP 网关只转发应答")));
    QVERIFY(!shell.master().isListening());
    QCOMPARE(seam.boxes.size(), 0);
    server.kill();
    server.waitForFinished();
}

// Nobody listens at the gateway's address yet: the status bar says the connection was refused and
// that it is being tried again; a request meanwhile is one box, not one per tick; once the gateway
// is there the port connects by itself and answers.
void tst_GatewayWindow::gatewayNotThereYet()
{
    const quint16 port = freePort();
    Com5Window f("rtu-tcp://" + loopbackAddress(port).toLatin1());
    MainWindow &shell = *f.shell;
    CommControl &serial = f.serial;
    RecordingSeam &seam = f.seam;
    frmMain &window = f.window();
    const ConsoleUi ui(window);
    const QString refused = QString::fromUtf8("串口已断开，正在重试…（连接被拒绝：%1）").arg(loopbackAddress(port));
    QTRY_COMPARE_WITH_TIMEOUT(statusText(shell, "portFailure"), refused, kLongWait);
    ui.comDoOnce->click();
    ui.comDoOnce->click();
    QTRY_VERIFY_WITH_TIMEOUT(shell.master().isIdle(), kLongWait);
    QCOMPARE(seam.boxes.size(), 1);

    FakeGateway gateway(8, [](QTcpSocket &socket, const QByteArray &, int) {
        socket.write(QByteArray::fromHex("01030601F4092917704D31"));
    }, port);
    QTRY_VERIFY_WITH_TIMEOUT(serial.portOpen(), kLongWait);
    QTRY_VERIFY(statusText(shell, "lastOutcome").startsWith(QString::fromUtf8("已重新连接 ")));
    QVERIFY(statusText(shell, "portFailure").isEmpty());
    ui.comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue[0]->text(), QStringLiteral("500"), kLongWait);
    QCOMPARE(seam.boxes.size(), 1);
}

// A serial server in front of an RS-485 adapter that hears its own transmission: every reply comes
// behind the request's echo. Off, the status bar says what it looks like; on (and kept), the echo
// is taken off, the reading shown, and the echo logged as a line of its own.
void tst_GatewayWindow::echoingLine()
{
    FakeGateway gateway(8, [](QTcpSocket &socket, const QByteArray &request, int) {
        socket.write(request + QByteArray::fromHex("01030601F4092917704D31"));
    });
    Com5Window f("rtu-tcp://" + loopbackAddress(gateway.port()).toLatin1());
    MainWindow &shell = *f.shell;
    CommControl &serial = f.serial;
    RecordingSeam &seam = f.seam;
    frmMain &window = f.window();
    const ConsoleUi ui(window);
    QTRY_VERIFY_WITH_TIMEOUT(serial.portOpen(), kLongWait);
    QAction *echo = shell.findChild<QAction *>("adapterEchoAction");
    QVERIFY(echo && echo->isCheckable() && !echo->isChecked());

    ui.comDoOnce->click();
    QTRY_VERIFY_WITH_TIMEOUT(statusText(shell, "lastOutcome").contains(QString::fromUtf8("适配器可能回显发送的字节，请打开“通讯 → 适配器回显”")), kLongWait);
    QVERIFY(ui.txtValue[0]->text() != QStringLiteral("500"));

    echo->trigger();
    QVERIFY(readAdapterEcho(f.dir.path()));
    ui.comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(ui.txtValue[0]->text(), QStringLiteral("500"), kLongWait);
    QTRY_VERIFY(statusText(shell, "lastOutcome").startsWith(QString::fromUtf8("正常")));

    TrafficLogModel &log = shell.records().trafficLog();
    log.flush();
    const int last = log.rowCount() - 3;
    QVERIFY(last >= 0);
    const auto row = [&log](int at) {
        return QStringList{ log.index(at, TrafficLogModel::DirectionColumn).data().toString(),
                            log.index(at, TrafficLogModel::BytesColumn).data().toString() };
    };
    QCOMPARE(row(last), QStringList({ "发送", "01 03 00 00 00 03 05 CB" }));
    QCOMPARE(row(last + 1), QStringList({ "回显", "01 03 00 00 00 03 05 CB" }));
    QCOMPARE(row(last + 2), QStringList({ "接收", "01 03 06 01 F4 09 29 17 70 4D 31" }));

    // Kept: the next start cancels the echo from the first request.
    MainWindow again(serial, f.dir.path(), &seam);
    QVERIFY(again.findChild<QAction *>("adapterEchoAction")->isChecked());
    QVERIFY(again.master().echoCancel());
}

QTEST_MAIN(tst_GatewayWindow)
#include "tst_gatewaywindow.moc"
