// 查找传感器 against fake ports: what is sent where, what the table shows, how the window steps
// back while the scan has the line and what it gets back afterwards.
#include "consolefixture.h"
#include "shell/mainwindow.h"
#include "shell/scandialog.h"
#include "shell/scanresultsmodel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace {

// The address read carries no sensor number of its own; a sensor's answer names its address. The
// second request is a Modbus read sent to address 07: function 03, first register 0000, three
// registers, then the CRC 05AD. Tests compare whole frames, so a changed byte in what the scanner
// writes turns the far end silent.
const QByteArray addressRead = QByteArray::fromHex("FA250200000199FE");
const QByteArray readAt7 = QByteArray::fromHex("07030000000305AD");

// The sensor at address 7 behind COM2, set to 19200: at the other rates the line carries what a
// wrong rate makes of its answer (noise, bytes that happen to look like an exception, a frame
// with a wrong CRC), never an answer.
QByteArray sensorAt19200(int port, int rate, const QByteArray &request)
{
    // Silence on the other ports is what makes the scan go through all four rates of COM1 before
    // it reaches COM2.
    if (port != 2)
        return {};
    switch (rate) {
    case 4800:
        return QByteArray::fromHex("F8E0FE00801C");
    case 9600:
        // A5 is the request's function byte 25 with its top bit set, which is how Modbus marks an
        // exception; the scanner must not take it for a sensor.
        return QByteArray::fromHex("FAA501EB61");
    case 14400:
        // Same frame as the good answer at 19200 except for the last byte, 66 instead of 65, so
        // the CRC check alone can reject it.
        return QByteArray::fromHex("FA2501076166");
    case 19200:
        // The answer names address 07, which leads the scanner to send the reading request handled
        // next. Its reply holds 01F4, 0929 and 1770, that is 500, 2345 and 6000. Other requests at
        // this rate get no answer.
        if (request == addressRead)
            return QByteArray::fromHex("FA2501076165");
        if (request == readAt7)
            return QByteArray::fromHex("07030601F4092917706691");
        break;
    }
    return {};
}

template<typename Widget>
Widget *element(const QWidget &window, const char *name)
{
    // Looks the widget up by type and object name. A missing one ends the test program through
    // qFatal, so callers can use the result without a null check.
    auto *found = window.findChild<Widget *>(name);
    if (!found)
        qFatal("no %s", name);
    return found;
}

// The window on its own fake port 1, and the dialog making fake ports of its own, each playing
// the far end through `farEnd`.
struct ScanBench
{
    ScanBench()
    {
        // The window must be started before its loop button is clicked. Station 3 differs from the
        // sensor's address 7, so a test can tell whether a result was written into the field.
        console.start();
        console.ui.cmdOneM->click(); // the loop runs, as it would while the operator watches
        console.ui.txtStationID->setText(QStringLiteral("3"));
        connectScanToWindow(dialog, console.window);
    }

    std::unique_ptr<CommControl> makeFacility()
    {
        // The dialog's side takes ownership of the fake, while the bench keeps a raw pointer for
        // the callback below. That capture stays valid because the callback is stored in the port
        // it points to.
        auto fake = std::make_unique<FakeCommControl>();
        FakeCommControl *port = fake.get();
        // Copied when the port is made, so a test has to fill the busy set before it starts the
        // scan.
        port->unavailablePorts = busy;
        port->refusal = QStringLiteral("COM4 打不开：/dev/ttyUSB1 正被其他程序占用：minicom (4242)");
        port->onOutput = [this, port](const QByteArray &request) {
            // The rate is the first comma field of the settings, so "19200,N,8,1" gives 19200. It
            // is read at each request because the scanner changes the rate between tries.
            const int rate = port->settings().section(QLatin1Char(','), 0, 0).toInt();
            sent << QStringLiteral("COM%1 %2 %3").arg(port->commPort()).arg(rate).arg(QString::fromLatin1(request.toHex().toUpper()));
            // The request has already been recorded at this point, so a port that is lost at its
            // first request still shows that one request in the list.
            if (lostPorts.contains(port->commPort())) {
                port->lose();
                return;
            }
            // An empty reply stands for silence: nothing is delivered and the scanner has to run
            // out its waiting time. Otherwise the answer arrives before the write call returns.
            const QByteArray reply = farEnd(port->commPort(), rate, request);
            if (!reply.isEmpty())
                port->receive(reply);
        };
        facilities << port;
        return fake;
    }

    template<typename Widget>
    Widget *element(const char *name) const
    {
        // The leading :: is needed because this member hides the free template of the same name
        // and would otherwise call itself.
        return ::element<Widget>(dialog, name);
    }
    QString cell(int row, int column) const
    {
        return dialog.results().index(row, column).data().toString();
    }
    QStringList rowTexts(int row) const
    {
        // Cells come in the table's order: port, device, rate, address, the three values read, and
        // the note that explains a skipped port.
        QStringList texts;
        for (int column = 0; column < ScanResultsModel::ColumnCount; ++column)
            texts << cell(row, column);
        return texts;
    }
    bool facilitiesClosed() const
    {
        // A fake that the dialog has already destroyed leaves a null QPointer and counts as
        // closed. With no fakes made at all the result is true as well.
        return std::none_of(facilities.cbegin(), facilities.cend(),
                            [](const QPointer<FakeCommControl> &port) { return port && port->portOpen(); });
    }
    // The window as it was before the scan: port 1 open at 9600, the loop running, its fields.
    void verifyWindowAsBefore() const
    {
        // A failed check here returns from this helper and not from the calling test, which goes
        // on with the failure recorded.
        const ConsoleUi &window = console.ui;
        QVERIFY(console.comm.portOpen());
        QCOMPARE(console.comm.commPort(), 1);
        QCOMPARE(console.comm.settings(), QStringLiteral("9600,N,8,1"));
        QVERIFY(window.Timer2->isActive());
        QVERIFY(window.comDoOnce->isEnabled());
        QVERIFY(window.cmdReadAdd->isEnabled());
        QVERIFY(window.Combo1->isEnabled());
        QCOMPARE(window.Combo1->currentText(), QStringLiteral("COM1"));
        QCOMPARE(window.Combo2->currentText(), QStringLiteral("9600"));
        QCOMPARE(window.txtStationID->text(), QStringLiteral("3"));
        // Applying a sensor writes comm.set, so its absence shows that a scan by itself did not
        // touch the saved settings.
        QVERIFY(!QFile::exists(QDir(console.dir.path()).filePath("comm.set")));
    }

    // Member order matters: the dialog is declared last, so it is destroyed first, while the
    // window it is connected to and the lists its callbacks use still exist.
    ConsoleFixture console;
    QList<ReachablePort> ports{ { 1, QStringLiteral("/dev/ttyS0") }, { 2, QStringLiteral("/dev/ttyUSB0") } };
    QSet<int> busy;
    QSet<int> lostPorts;
    std::function<QByteArray(int, int, const QByteArray &)> farEnd = sensorAt19200;
    QStringList sent; // "COM2 19200 FA250200000199FE", every request in the order written
    // QPointer rather than plain pointers, because the ports are owned elsewhere and may be gone
    // by the time a test asks whether they are closed.
    QList<QPointer<FakeCommControl>> facilities;
    ScanDialog dialog{ [this] { return ports; }, [this] { return makeFacility(); } };
};

constexpr int kWholeScan = 20000; // ms: a bound for slow machines, far above the 1.2 s a scan takes

} // namespace

// Qt Test runs the private slots in this order, and a slot ending in _data supplies the rows for
// the test of the same name. The tests share no state: each one builds its own window and fake
// ports.
class tst_ScanDialog : public QObject
{
    Q_OBJECT
private slots:
    void findsTheSensorAt19200OnTheSecondPort();
    void stopEndsTheScanAtOnce();
    void useAppliesPortRateAndAddress_data();
    void useAppliesPortRateAndAddress();
    void closingWithoutUseRestoresTheWindow_data();
    void closingWithoutUseRestoresTheWindow();
    void portsThatCannotBeTriedAreListedWithTheReason();
    void portTakenDuringTheScanTurnsTheLampRed();
    void sweepFindsASensorThatIgnoresTheAddressRead();
    void menuOpensOneDialogForTheWindow();
};

void tst_ScanDialog::findsTheSensorAt19200OnTheSecondPort()
{
    ScanBench bench;
    QCOMPARE(bench.dialog.windowTitle(), QStringLiteral("查找传感器"));
    QStringList pairsShown;
    // The bar's text is read inside the signal, so it must already name the pair that is about to
    // be tried. format() returns the raw pattern, which is why the expected texts end in a literal
    // %p% and not in a percentage.
    connect(&bench.dialog.scanner(), &SensorScanner::trying, this,
            [&] { pairsShown << bench.element<QProgressBar>("progressBar")->format(); });
    QSignalSpy found(&bench.dialog.scanner(), &SensorScanner::found);

    // click() runs its handlers before it returns, so the checks that follow see the window
    // stepped back before the event loop has turned once.
    bench.element<QPushButton>("startButton")->click();
    // The window has stepped back: loop stopped, sending disabled, port released.
    QVERIFY(!bench.console.ui.Timer2->isActive());
    QVERIFY(!bench.console.ui.comDoOnce->isEnabled());
    QVERIFY(!bench.console.ui.cmdOneM->isEnabled());
    QVERIFY(!bench.console.ui.cmdCom->isEnabled());
    QVERIFY(!bench.console.comm.portOpen());
    QVERIFY(!bench.element<QPushButton>("startButton")->isEnabled());
    QVERIFY(bench.element<QPushButton>("stopButton")->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(!bench.dialog.scanner().isRunning(), kWholeScan);
    QCOMPARE(found.count(), 1);
    const QStringList expectedSent{
        "COM1 4800 FA250200000199FE",  "COM1 9600 FA250200000199FE",
        "COM1 14400 FA250200000199FE", "COM1 19200 FA250200000199FE",
        "COM2 4800 FA250200000199FE",  "COM2 9600 FA250200000199FE",
        "COM2 14400 FA250200000199FE", "COM2 19200 FA250200000199FE",
        "COM2 19200 07030000000305AD", // the first reading of the address found
    };
    // Nine requests for eight pairs: the ninth is the reading that follows the address found, sent
    // on the same port and rate.
    QCOMPARE(bench.sent, expectedSent);
    const QStringList expectedPairs{
        "COM1 (/dev/ttyS0)，4800 波特  %p%",     "COM1 (/dev/ttyS0)，9600 波特  %p%",
        "COM1 (/dev/ttyS0)，14400 波特  %p%",    "COM1 (/dev/ttyS0)，19200 波特  %p%",
        "COM2 (/dev/ttyUSB0)，4800 波特  %p%",   "COM2 (/dev/ttyUSB0)，9600 波特  %p%",
        "COM2 (/dev/ttyUSB0)，14400 波特  %p%",  "COM2 (/dev/ttyUSB0)，19200 波特  %p%",
    };
    QCOMPARE(pairsShown, expectedPairs);

    QCOMPARE(bench.dialog.results().rowCount(), 1);
    // The raw words 500, 2345 and 6000 appear as 500, 23.45 and 60: the second and third are
    // hundredths, the first is shown as it is.
    QCOMPARE(bench.rowTexts(0), QStringList({ "COM2", "/dev/ttyUSB0", "19200", "7", "500", "23.45", "60", "" }));
    QCOMPARE(bench.element<QProgressBar>("progressBar")->value(), bench.element<QProgressBar>("progressBar")->maximum());
    // Two ports at four rates make 8 steps; the extra reading does not count as one.
    QCOMPARE(bench.element<QProgressBar>("progressBar")->maximum(), 8);
    QVERIFY(bench.element<QLabel>("statusLabel")->text().contains(QStringLiteral("找到 1 个传感器")));
    QVERIFY(bench.facilitiesClosed());
    // Nothing was chosen: the window is back as it was.
    bench.verifyWindowAsBefore();
    QVERIFY(bench.element<QPushButton>("startButton")->isEnabled());
    QVERIFY(!bench.element<QPushButton>("stopButton")->isEnabled());
    QVERIFY(!bench.element<QPushButton>("useButton")->isEnabled()); // no row selected yet
}

void tst_ScanDialog::stopEndsTheScanAtOnce()
{
    ScanBench bench;
    QSignalSpy finished(&bench.dialog.scanner(), &SensorScanner::finished);
    // Both start at -1, a value neither can get from the click, so a click that never happened
    // fails the comparisons below.
    int progressed = -1;
    int finishedByTheClick = -1;
    // In the middle, while the second port waits for an answer at 4800: the operator's click.
    connect(&bench.dialog.scanner(), &SensorScanner::trying, this, [&](const ReachablePort &port, int rate) {
        if (port.number != 2 || rate != 4800)
            return;
        // Deferred to the event loop so that the signal handler returns first and the request goes
        // out; the click then meets a scan that is really waiting.
        QTimer::singleShot(0, this, [&] {
            progressed = bench.element<QProgressBar>("progressBar")->value();
            bench.element<QPushButton>("stopButton")->click();
            // Counted straight after the click, with no event processing between, so 1 proves that
            // stopping finishes the scan inside the click itself.
            finishedByTheClick = int(finished.count());
        });
    });
    bench.element<QPushButton>("startButton")->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWholeScan);
    // The four rates of COM1 are done and COM2 has just begun, which gives 4 of 8.
    QCOMPARE(progressed, 4);
    // Over before the click returns: not a response time later.
    QCOMPARE(finishedByTheClick, 1);
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(!bench.dialog.scanner().isRunning());
    QVERIFY(bench.facilitiesClosed());
    QCOMPARE(bench.element<QProgressBar>("progressBar")->format(), QStringLiteral("已停止"));
    QCOMPARE(bench.element<QLabel>("statusLabel")->text(), QStringLiteral("已停止，未找到传感器"));
    QCOMPARE(bench.dialog.results().rowCount(), 0);
    QVERIFY(!bench.sent.contains("COM2 19200 FA250200000199FE"));
    bench.verifyWindowAsBefore();
    QVERIFY(bench.element<QPushButton>("startButton")->isEnabled());
    QVERIFY(!bench.element<QPushButton>("stopButton")->isEnabled());
}

void tst_ScanDialog::useAppliesPortRateAndAddress_data()
{
    QTest::addColumn<bool>("whileScanning");
    QTest::newRow("after the scan") << false;
    QTest::newRow("while the scan goes on") << true;
}

void tst_ScanDialog::useAppliesPortRateAndAddress()
{
    QFETCH(bool, whileScanning);
    ScanBench bench;
    bool runningWhenUsed = false;
    // The steps of an operator: select the row, then press the button. The running state is noted
    // first because the click ends the scan. A failed QVERIFY in here leaves just the lambda, and
    // the checks after it then fail too.
    auto use = [&] {
        runningWhenUsed = bench.dialog.scanner().isRunning();
        bench.element<QTableView>("resultsView")->selectRow(0);
        QVERIFY(bench.element<QPushButton>("useButton")->isEnabled());
        bench.element<QPushButton>("useButton")->click();
    };
    if (whileScanning) {
        // The operator's click comes from the event loop, right after the row appears.
        connect(&bench.dialog.scanner(), &SensorScanner::found, this, [&] { QTimer::singleShot(0, this, use); });
    }
    bench.element<QPushButton>("startButton")->click();
    // Marks the place in the port's log where the window let go of COM1; entries after it belong
    // to the time of the scan and later.
    const qsizetype suspended = bench.console.comm.log.lastIndexOf("close 1");
    // Without this check a missing entry would give -1, and the slice taken at the end would start
    // with the whole log, including the first opening of COM1.
    QVERIFY(suspended >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(bench.dialog.results().rowCount(), 1, kWholeScan);
    if (whileScanning) {
        // The click comes from the timer here, so the window's port number turning to 2 is the
        // sign that the result was applied.
        QTRY_VERIFY_WITH_TIMEOUT(bench.console.comm.commPort() == 2, kWholeScan);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!bench.dialog.scanner().isRunning(), kWholeScan);
        use();
    }
    // Confirms that the row tested the path it is named for. The sensor sits on the last pair, so
    // a click that came late would find the scan already over.
    QCOMPARE(runningWhenUsed, whileScanning);

    QVERIFY(!bench.dialog.scanner().isRunning());
    QVERIFY(bench.facilitiesClosed());
    const ConsoleUi &window = bench.console.ui;
    QCOMPARE(window.Combo1->currentText(), QStringLiteral("COM2"));
    QCOMPARE(window.Combo2->currentText(), QStringLiteral("19200"));
    QCOMPARE(window.txtStationID->text(), QStringLiteral("7"));
    QCOMPARE(bench.console.comm.commPort(), 2);
    QCOMPARE(bench.console.comm.settings(), QStringLiteral("19200,N,8,1"));
    QVERIFY(bench.console.comm.portOpen());
    QFile saved(QDir(bench.console.dir.path()).filePath("comm.set"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Port and rate are saved, the sensor's address is not part of the line.
    QCOMPARE(saved.readAll(), QByteArray("2,19200\r\n"));
    QCOMPARE(bench.console.seam.texts(), QStringList({ "串口设置保存成功" }));
    QVERIFY(window.comDoOnce->isEnabled());
    QVERIFY(window.Combo1->isEnabled());
    QVERIFY(window.Timer2->isActive());
    if (whileScanning) {
        // The old port was never reopened on the way: straight from the scan to COM2.
        const QStringList sinceSuspended = bench.console.comm.log.mid(suspended + 1);
        const QStringList opens = sinceSuspended.filter(QRegularExpression("^open "));
        // value(0) gives an empty string when nothing was opened, so the comparison fails cleanly
        // instead of reading past the list.
        QCOMPARE(opens.value(0), QStringLiteral("open 2 19200,N,8,1"));
    }
}

void tst_ScanDialog::closingWithoutUseRestoresTheWindow_data()
{
    QTest::addColumn<bool>("whileScanning");
    QTest::newRow("closed in the middle of the scan") << true;
    QTest::newRow("closed after the scan, a sensor listed") << false;
}

void tst_ScanDialog::closingWithoutUseRestoresTheWindow()
{
    QFETCH(bool, whileScanning);
    ScanBench bench;
    // A control the window had disabled stays so: restored as it was, not simply enabled.
    bench.console.ui.cmdSet[2]->setEnabled(false);
    // Shown first, since the check at the end that the dialog is hidden would otherwise hold
    // without any closing.
    bench.dialog.show();
    bool pausedWhenClosed = false;
    auto close = [&] {
        // Taken just before closing, to prove that the window was stepped back at that moment and
        // that there was something to restore.
        pausedWhenClosed = !bench.console.ui.cmdSet[0]->isEnabled() && !bench.console.comm.portOpen();
        bench.dialog.close();
    };
    if (whileScanning) {
        connect(&bench.dialog.scanner(), &SensorScanner::trying, this, [&](const ReachablePort &port, int rate) {
            // The third pair of the first port, well before the sensor on COM2 could be found,
            // hence the empty table expected below.
            if (port.number == 1 && rate == 14400)
                QTimer::singleShot(0, this, close);
        });
    }
    bench.element<QPushButton>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.dialog.scanner().isRunning(), kWholeScan);
    if (whileScanning) {
        QVERIFY(pausedWhenClosed);
        QCOMPARE(bench.dialog.results().rowCount(), 0);
    } else {
        QCOMPARE(bench.dialog.results().rowCount(), 1);
        // A selected row that was not applied must leave no trace in the window.
        bench.element<QTableView>("resultsView")->selectRow(0);
        close();
    }
    QVERIFY(!bench.dialog.isVisible());
    QVERIFY(!bench.dialog.scanner().isRunning());
    QVERIFY(bench.facilitiesClosed());
    bench.verifyWindowAsBefore();
    // The two buttons together show the restoring: the one that was enabled is enabled again, the
    // one disabled before the scan stays disabled.
    QVERIFY(bench.console.ui.cmdSet[0]->isEnabled());
    QVERIFY(!bench.console.ui.cmdSet[2]->isEnabled());
    QVERIFY(bench.console.seam.boxes.isEmpty());
}

// Another program took the window's port while the scan had it: the window's lamp says the port
// is not connected rather than stay green on a closed port.
void tst_ScanDialog::portTakenDuringTheScanTurnsTheLampRed()
{
    ScanBench bench;
    // The loop is stopped and a single request sent, so that the one answer from station 3 below
    // is enough to settle the lamp.
    bench.console.ui.cmdStopOnce->click();
    bench.console.ui.comDoOnce->click();
    QVERIFY(bench.console.comm.answer(QByteArray::fromHex("03030601F4092917705451")));
    // The lamp has to be green first, or the final comparison would prove nothing.
    QTRY_COMPARE(bench.console.ui.frontIndicator(), bench.console.ui.imgConnected);
    bench.dialog.show();
    bench.element<QPushButton>("startButton")->click();
    // Blocked after the start, when the window has already closed its port; what fails is
    // therefore the reopening at the end of the scan.
    bench.console.comm.unavailablePorts.insert(1);
    QTRY_VERIFY_WITH_TIMEOUT(!bench.dialog.scanner().isRunning(), kWholeScan);
    bench.dialog.close();
    QVERIFY(!bench.console.comm.portOpen());
    QCOMPARE(bench.console.ui.frontIndicator(), bench.console.ui.imgNotConnected);
}

void tst_ScanDialog::portsThatCannotBeTriedAreListedWithTheReason()
{
    ScanBench bench;
    // Put in front so that the port that cannot be opened is met first, and the scan has to go on
    // past it.
    bench.ports.prepend({ 4, QStringLiteral("/dev/ttyUSB1") });
    bench.busy = { 4 };
    bench.lostPorts = { 1 }; // unplugged at the first request
    bench.element<QPushButton>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.dialog.scanner().isRunning(), kWholeScan);

    QCOMPARE(bench.dialog.results().rowCount(), 3);
    // The note is the skip prefix followed by the port's own refusal text, unchanged, so the
    // operator reads which program holds it.
    QCOMPARE(bench.rowTexts(0), QStringList({ "COM4", "/dev/ttyUSB1", "", "", "", "", "", "跳过：COM4 打不开：/dev/ttyUSB1 正被其他程序占用：minicom (4242)" }));
    QCOMPARE(bench.rowTexts(1), QStringList({ "COM1", "/dev/ttyS0", "", "", "", "", "", "跳过：端口中途断开" }));
    QCOMPARE(bench.rowTexts(2), QStringList({ "COM2", "/dev/ttyUSB0", "19200", "7", "500", "23.45", "60", "" }));
    // COM4 never opened, so no request was written to it and the list begins with COM1.
    QCOMPARE(bench.sent.first(), QStringLiteral("COM1 4800 FA250200000199FE"));
    // Once a port is lost its remaining rates are dropped.
    QVERIFY(!bench.sent.contains("COM1 9600 FA250200000199FE"));
    // A skipped port is no sensor: it cannot be applied.
    bench.element<QTableView>("resultsView")->selectRow(0);
    QVERIFY(!bench.element<QPushButton>("useButton")->isEnabled());
    bench.element<QTableView>("resultsView")->selectRow(2);
    QVERIFY(bench.element<QPushButton>("useButton")->isEnabled());
    // The bar still ends full, although most rates of the two skipped ports were never tried.
    QCOMPARE(bench.element<QProgressBar>("progressBar")->value(), bench.element<QProgressBar>("progressBar")->maximum());
}

void tst_ScanDialog::sweepFindsASensorThatIgnoresTheAddressRead()
{
    // Two sensors on one line at 9600: address 7 answers everything, address 12 only reads.
    ScanBench bench;
    // One port keeps the counts below to four rates.
    bench.ports = { { 1, QStringLiteral("/dev/ttyS0") } };
    bench.farEnd = [](int, int rate, const QByteArray &request) -> QByteArray {
        if (rate != 9600)
            return {};
        if (request == addressRead)
            return QByteArray::fromHex("FA2501076165");
        if (request == readAt7)
            return QByteArray::fromHex("07030601F4092917706691");
        // 0C is address 12. The reply's words are 0064, FC18 and 0000: 100, then -1000 as a signed
        // 16-bit number, shown as -10.00, then 0.
        if (request == QByteArray::fromHex("0C030000000304D6"))
            return QByteArray::fromHex("0C03060064FC180000B87A");
        return {};
    };
    // Silent tries are all the time a sweep takes; a short wait keeps this test quick, and the
    // fake answers before the request call returns, so no answer can miss it.
    bench.dialog.scanner().setResponseTime(10);
    bench.element<QRadioButton>("sweepMode")->click();
    bench.element<QPushButton>("startButton")->click();
    // The search mode cannot be changed while a scan is running.
    QVERIFY(!bench.element<QRadioButton>("quickMode")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!bench.dialog.scanner().isRunning(), kWholeScan);

    QCOMPARE(bench.dialog.results().rowCount(), 2);
    QCOMPARE(bench.rowTexts(0), QStringList({ "COM1", "/dev/ttyS0", "9600", "7", "500", "23.45", "60", "" }));
    QCOMPARE(bench.rowTexts(1), QStringList({ "COM1", "/dev/ttyS0", "9600", "12", "100", "-10.00", "0", "" }));
    // 36 requests per rate, one address read and 35 single addresses, so 144 in all.
    QCOMPARE(bench.element<QProgressBar>("progressBar")->maximum(), 4 * 36);
    // Every rate: the address read and addresses 1 to 35; address 7 read once, right after the
    // address read named it.
    QCOMPARE(bench.sent.size(), 4 * 36);
    // The sweep skips address 7 when it gets there, having read it already, which is why the total
    // stays at 144 even at the rate that answered.
    QCOMPARE(bench.sent.count("COM1 9600 07030000000305AD"), 1);
    QCOMPARE(bench.sent.indexOf("COM1 9600 07030000000305AD"), bench.sent.indexOf("COM1 9600 FA250200000199FE") + 1);
    // Hex 23 is 35, the last address of the sweep; seeing it at 19200 shows that the sweep runs to
    // its end at a rate where nobody answers, too.
    QCOMPARE(bench.sent.count("COM1 19200 2303000000030349"), 1);
}

void tst_ScanDialog::menuOpensOneDialogForTheWindow()
{
    // No bench here, because the main window makes its own dialog and gets its fake ports through
    // the seams. These objects are declared before the frame so that they outlive it.
    FakeCommControl comm;
    RecordingSeam seam;
    QTemporaryDir dir;
    ShellSeams seams;
    seams.scanPorts = [] { return QList<ReachablePort>{ { 1, QStringLiteral("/dev/ttyS0") } }; };
    seams.scanFacility = [] { return std::make_unique<FakeCommControl>(); };
    MainWindow frame(comm, dir.path(), &seam, seams);
    frame.console().load();

    QStringList menus;
    for (const QAction *menu : frame.menuBar()->actions())
        menus << menu->text();
    QCOMPARE(menus, QStringList({ "文件(&F)", "通讯(&C)", "记录(&R)", "工具(&T)", "帮助(&H)" }));
    const QList<QAction *> tools = element<QMenu>(frame, "toolsMenu")->actions();
    QCOMPARE(tools.size(), 3); // and 总线轮询…, 传感器调试…
    QAction *entry = tools.first();
    QCOMPARE(entry->text(), QStringLiteral("查找传感器…"));

    // Triggered twice on purpose: the second time must bring back the existing dialog. The count
    // below would include a hidden second one.
    entry->trigger();
    entry->trigger();
    const QList<ScanDialog *> dialogs = frame.findChildren<ScanDialog *>();
    QCOMPARE(dialogs.size(), 1);
    ScanDialog &dialog = *dialogs.first();
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isModal());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("查找传感器"));

    // Wired to the frame's own window.
    QVERIFY(comm.portOpen());
    element<QPushButton>(dialog, "startButton")->click();
    const ConsoleUi ui(frame.console());
    QVERIFY(!comm.portOpen());
    QVERIFY(!ui.comDoOnce->isEnabled());
    dialog.close();
    // Checked with no event loop turn after the close, so the port must be reopened within close()
    // itself, even though the scan was still running.
    QVERIFY(comm.portOpen());
    QVERIFY(ui.comDoOnce->isEnabled());
}

// Supplies main() with the application object that widgets need. The moc file has to be included
// after it because the test class is declared in this source and not in a header.
QTEST_MAIN(tst_ScanDialog)
#include "tst_scandialog.moc"
