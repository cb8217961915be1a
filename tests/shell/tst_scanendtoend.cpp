// 查找传感器 against the simulated sensor answering only at 19200, with address 7, behind COM3:
// the real facility, a pseudo-terminal, and the window handing its port over and taking the
// sensor found.
#include "consolefixture.h"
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
                      [&] { return std::make_unique<SerialCommControl>(dir.path()); });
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

QTEST_MAIN(tst_ScanEndToEnd)
#include "tst_scanendtoend.moc"
