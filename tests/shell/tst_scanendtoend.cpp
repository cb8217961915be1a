// 查找传感器 against the simulated sensor answering only at 19200, with address 7, behind COM3:
// the real facility, a pseudo-terminal, and the window handing its port over and taking the
// sensor found.
#include "consolefixture.h"
#include "loopback.h"
#include "shell/scandialog.h"
#include "shell/scanresultsmodel.h"
#include "simulator.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

class tst_ScanEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void findsAndUsesTheSensorAt19200();
    void findsSensorsBehindGateways();
};

void tst_ScanEndToEnd::findsAndUsesTheSensorAt19200()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("COM3");
    Simulator sim;
    sim.start(QCoreApplication::applicationDirPath() + "/luxsim",
              { "--dir", dir.path(), "--port", "3", "--address", "7", "--only-baud", "19200", "--steady" });
    QVERIFY(sim.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(link) || sim.state() == QProcess::NotRunning, 10000);
    QVERIFY2(sim.state() == QProcess::Running, sim.readAllStandardError().constData());

    // The window starts on the sensor's port at 9600, where the sensor does not answer.
    RealConsole console(dir.path(), 3);
    frmMain &window = console.window;
    QVERIFY(console.serial.portOpen());

    // Only the ports behind entries here: the machine's own serial ports are left alone.
    ScanDialog dialog([&] { return reachablePorts(dir.path(), {}, window.portListSize()); },
                      [&] { return std::make_unique<CommControl>(dir.path()); });
    connectScanToWindow(dialog, window);

    QElapsedTimer clock;
    clock.start();
    dialog.findChild<QPushButton *>("startButton")->click();
    QVERIFY(!console.serial.portOpen());
    QTRY_COMPARE_WITH_TIMEOUT(dialog.results().rowCount(), 1, 20000);
    const qint64 foundAfter = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.scanner().isRunning(), 20000);
    qInfo("sensor found %lld ms after 开始; scan over after %lld ms", foundAfter, clock.elapsed());
    // Four rates at 150 ms at most each, on one port: far under two seconds even on a slow machine.
    QVERIFY2(foundAfter < 2000, qPrintable(QStringLiteral("found after %1 ms").arg(foundAfter)));

    QCOMPARE(dialog.results().rowCount(), 1);
    auto cell = [&](int column) { return dialog.results().index(0, column).data().toString(); };
    QCOMPARE(cell(ScanResultsModel::Port), QStringLiteral("COM3"));
    QCOMPARE(cell(ScanResultsModel::Device), QFileInfo(link).canonicalFilePath());
    QCOMPARE(cell(ScanResultsModel::Rate), QStringLiteral("19200"));
    QCOMPARE(cell(ScanResultsModel::Address), QStringLiteral("7"));
    QCOMPARE(cell(ScanResultsModel::Lux), QStringLiteral("500"));
    QCOMPARE(cell(ScanResultsModel::Temperature), QStringLiteral("23.45"));
    QCOMPARE(cell(ScanResultsModel::Humidity), QStringLiteral("60"));
    // The scan over and nothing chosen yet: the window has its port back.
    QVERIFY(console.serial.portOpen());

    dialog.findChild<QTableView *>("resultsView")->selectRow(0);
    dialog.findChild<QPushButton *>("useButton")->click();
    QCOMPARE(console.ui.Combo1->currentText(), QStringLiteral("COM3"));
    QCOMPARE(console.ui.Combo2->currentText(), QStringLiteral("19200"));
    QCOMPARE(console.ui.txtStationID->text(), QStringLiteral("7"));
    QVERIFY(console.serial.portOpen());
    QCOMPARE(console.serial.settings(), QStringLiteral("19200,N,8,1"));

    // 单次 at the address found is answered.
    for (QLineEdit *box : console.ui.txtValue)
        box->setText("-");
    console.ui.comDoOnce->click();
    QTRY_COMPARE(console.ui.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(console.ui.txtValue[1]->text(), QStringLiteral("23.45"));
    QCOMPARE(console.ui.txtValue[2]->text(), QStringLiteral("60"));
}

// Three ports assigned gateways: a transparent serial server with a sensor at 7, a Modbus TCP
// gateway with one at 9 (neither passes the address read on), and an address nobody listens at.
// Each gateway is tried once, at every address; the one not there is skipped with its reason.
void tst_ScanEndToEnd::findsSensorsBehindGateways()
{
    FakeGateway rtu(8, [](QTcpSocket &socket, const QByteArray &request, int) {
        if (request == QByteArray::fromHex("07030000000305AD"))
            socket.write(QByteArray::fromHex("07030601F4092917706691"));
    });
    FakeGateway modbus(12, [](QTcpSocket &socket, const QByteArray &request, int) {
        if (request.sliced(2) == QByteArray::fromHex("00000006 09 03 0000 0003"))
            socket.write(request.first(2) + QByteArray::fromHex("00000009 09 03 06 01F4 0929 1770"));
    });
    const quint16 nobody = freePort();
    QTemporaryDir dir;
    QFile ini(dir.filePath("ports.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[ports]\nCOM5=rtu-tcp://127.0.0.1:%1\nCOM6=modbus-tcp://127.0.0.1:%2\nCOM7=rtu-tcp://127.0.0.1:%3\n")
                  .arg(rtu.port()).arg(modbus.port()).arg(nobody).toLatin1());
    ini.close();

    ScanDialog dialog([&] { return reachablePorts(dir.path(), {}, 16); },
                      [&] { return std::make_unique<CommControl>(dir.path()); });
    dialog.scanner().setResponseTime(60);
    dialog.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.scanner().isRunning(), 60000);

    QCOMPARE(dialog.results().rowCount(), 3);
    auto cell = [&](int row, int column) { return dialog.results().index(row, column).data().toString(); };
    const QString rtuAddress = QStringLiteral("127.0.0.1:%1 (RTU over TCP)").arg(rtu.port());
    const QString modbusAddress = QStringLiteral("127.0.0.1:%1 (Modbus TCP)").arg(modbus.port());
    const QStringList expected[] = {
        { "COM5", rtuAddress, "", "7", "500", "23.45", "60" },
        { "COM6", modbusAddress, "", "9", "500", "23.45", "60" },
    };
    for (int row = 0; row < 2; ++row) {
        const QStringList shown{ cell(row, ScanResultsModel::Port), cell(row, ScanResultsModel::Device),
                                 cell(row, ScanResultsModel::Rate), cell(row, ScanResultsModel::Address),
                                 cell(row, ScanResultsModel::Lux), cell(row, ScanResultsModel::Temperature),
                                 cell(row, ScanResultsModel::Humidity) };
        QCOMPARE(shown, expected[row]);
    }
    QCOMPARE(cell(2, ScanResultsModel::Port), QStringLiteral("COM7"));
    QVERIFY2(dialog.results().index(2, ScanResultsModel::Note).data().toString()
                 .contains(QStringLiteral("连接被拒绝：127.0.0.1:%1").arg(nobody)),
             qPrintable(dialog.results().index(2, ScanResultsModel::Note).data().toString()));
}

QTEST_MAIN(tst_ScanEndToEnd)
#include "tst_scanendtoend.moc"
