// The simulated sensor: its answers frame by frame, then the whole tool against it over a
// pseudo-terminal with the real serial facility.
#include "consolefixture.h"
#include "sensor.h"
#include "simulator.h"
#include "serial/serialcommcontrol.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>

class tst_LuxSim : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void writesAreReadBack();
    void framesThroughTheLine();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void endToEnd();
};

void tst_LuxSim::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // empty: silent

    QTest::newRow("three measurements") << QByteArray::fromHex("01030000000305CB")
                                        << withCrc({ 0x01, 0x03, 0x06, 0x01, 0xF4, 0x09, 0x29, 0x17, 0x70 });
    QTest::newRow("parameter row 0") << withCrc({ 0x01, 0x03, 0x00, 0x04, 0x00, 0x01 })
                                     << withCrc({ 0x01, 0x03, 0x02, 0x27, 0x10 });
    QTest::newRow("address read") << QByteArray::fromHex("FA250200000199FE") << withCrc({ 0xFA, 0x25, 0x01, 0x01 });
    QTest::newRow("parameter write echoed") << QByteArray::fromHex("01060A0703E83B6D")
                                            << QByteArray::fromHex("01060A0703E83B6D");
    QTest::newRow("bad CRC ignored") << QByteArray::fromHex("01030000000305CC") << QByteArray();
    QTest::newRow("other address ignored") << QByteArray::fromHex("02030000000305F8") << QByteArray();
    QTest::newRow("beyond the registers") << withCrc({ 0x01, 0x03, 0x00, 0x06, 0x00, 0x05 })
                                          << withCrc({ 0x01, 0x83, 0x02 });
    QTest::newRow("address 36 refused") << withCrc({ 0x01, 0x06, 0x0B, 0x00, 0x00, 36 })
                                        << withCrc({ 0x01, 0x86, 0x03 });
    QTest::newRow("unknown function") << withCrc({ 0x01, 0x10, 0x00, 0x00, 0x00, 0x01 })
                                      << withCrc({ 0x01, 0x90, 0x01 });
}

void tst_LuxSim::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    Sensor sensor(1);
    const auto answer = sensor.answer(request);
    QCOMPARE(answer.value_or(QByteArray()), reply);
}

void tst_LuxSim::writesAreReadBack()
{
    Sensor sensor(1);
    QVERIFY(sensor.answer(withCrc({ 0x01, 0x06, 0x0A, 0x05, 0x00, 0x02 })));
    QVERIFY(sensor.uploading());
    QCOMPARE(sensor.answer(withCrc({ 0x01, 0x03, 0x00, 0x05, 0x00, 0x01 })).value(),
             withCrc({ 0x01, 0x03, 0x02, 0x00, 0x02 }));
    // A new address: the echo comes from the old one, later frames need the new one.
    QCOMPARE(sensor.answer(withCrc({ 0x01, 0x06, 0x0B, 0x00, 0x00, 0x07 })).value(),
             withCrc({ 0x01, 0x06, 0x0B, 0x00, 0x00, 0x07 }));
    QVERIFY(!sensor.answer(QByteArray::fromHex("01030000000305CB")));
    QCOMPARE(sensor.answer(QByteArray::fromHex("FA250200000199FE")).value(), withCrc({ 0xFA, 0x25, 0x01, 0x07 }));
}

void tst_LuxSim::framesThroughTheLine()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 4, { "--steady" });
    QVERIFY(sim);
    SerialCommControl line(dir.path());
    line.setCommPort(4);
    line.setPortOpen(true);
    QVERIFY(line.portOpen());
    line.setRThreshold(1);
    QByteArray received;
    connect(&line, &CommControl::OnComm, this, [&] { received += line.input(); });

    // Garbage, a bad CRC and a frame for address 2 go unanswered; the simulator finds the valid
    // request behind them.
    line.setOutput(QByteArray::fromHex("FF00"));
    line.setOutput(QByteArray::fromHex("01030000000305CC"));
    line.setOutput(QByteArray::fromHex("02030000000305F8"));
    line.setOutput(QByteArray::fromHex("01030000000305CB"));
    const QByteArray reply = withCrc({ 0x01, 0x03, 0x06, 0x01, 0xF4, 0x09, 0x29, 0x17, 0x70 });
    QTRY_COMPARE(received, reply);
    QTest::qWait(100);
    QCOMPARE(received, reply);
}

void tst_LuxSim::stopsOnSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT (Ctrl+C)") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP (its terminal closed)") << SIGHUP;
}

void tst_LuxSim::stopsOnSignal()
{
    QFETCH(int, signal);
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 3, {});
    QVERIFY(sim);
    QVERIFY(QFileInfo(dir.filePath("COM3")).isSymLink());
    ::kill(pid_t(sim->processId()), signal);
    QVERIFY(sim->waitForFinished(10000));
    QCOMPARE(sim->exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim->exitCode(), 0);
    QVERIFY(!QFileInfo(dir.filePath("COM3")).isSymLink());
}

void tst_LuxSim::endToEnd()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 2, { "--steady", "--interval-unit", "50" });
    QVERIFY(sim);
    RealConsole console(dir.path(), 2);
    frmMain &w = console.window;
    RecordingSeam &seam = console.seam;
    QVERIFY(console.serial.portOpen());

    // 单次
    w.comDoOnce->click();
    QTRY_COMPARE(w.txtValue[2]->text(), QStringLiteral("60"));
    QCOMPARE(w.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(w.txtValue[1]->text(), QStringLiteral("23.45"));

    // A parameter written, then read back.
    w.txtsetValue[3]->setText("1500");
    w.cmdSet[3]->click();
    QTRY_COMPARE(w.txtState->toPlainText(), lux::receiveTrace(withCrc({ 0x01, 0x06, 0x0A, 0x07, 0x05, 0xDC })));
    w.txtsetValue[3]->clear();
    w.cmdREAD[3]->click();
    QTRY_COMPARE(w.txtsetValue[3]->text(), QStringLiteral("1500"));

    // The address changed, then read.
    w.txtSetID[1]->setText("7");
    w.cmdChangeID->click();
    QTRY_VERIFY(!w.txtState->toPlainText().isEmpty());
    w.txtSetID[0]->setText("?");
    w.cmdReadAdd->click();
    QTRY_COMPARE(w.txtSetID[0]->text(), QStringLiteral("7"));
    QCOMPARE(w.txtStationID->text(), QStringLiteral("7"));

    // A loop of 20 ticks at 50 ms: every reply decoded and counted.
    w.txtTimerSet->setText("50");
    w.cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.lblCounter->text().toInt() >= 21, 5000);
    w.cmdStopOnce->click();
    QTRY_COMPARE(w.lblErrCounter->text(), w.lblCounter->text());
    QVERIFY(seam.boxes.isEmpty());

    // Active upload: mode 2, one unit (50 ms) apart; values arrive with no request sent.
    w.txtsetValue[2]->setText("1");
    w.cmdSet[2]->click();
    QTRY_VERIFY(!w.txtState->toPlainText().isEmpty());
    w.txtsetValue[1]->setText("2");
    w.cmdSet[1]->click();
    QTRY_VERIFY(!w.txtState->toPlainText().isEmpty());
    w.Command1->click();
    for (QLineEdit *box : w.txtValue)
        box->setText("-");
    const QString sent = w.txtCommand->text();
    QTRY_COMPARE(w.txtValue[0]->text(), QStringLiteral("500"));
    QCOMPARE(w.txtValue[2]->text(), QStringLiteral("60"));
    QCOMPARE(w.txtCommand->text(), sent);
}

QTEST_MAIN(tst_LuxSim)
#include "tst_luxsim.moc"
