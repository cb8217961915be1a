// The records end to end: the main window on a pseudo-terminal against the simulated sensor,
// a loop of 20 ticks recorded to CSV, every frame in the traffic log, every reading in the trend.
#include "consolefixture.h"
#include "master/modbusmaster.h"
#include "records/recordsfeed.h"
#include "shell/mainwindow.h"
#include "simulator.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cmath>

class tst_RecordsLoop : public QObject
{
    Q_OBJECT
private slots:
    void loopOfTwentyTicks();
    void startRegisterLeavesTheColumnsTheirOwn_data();
    void startRegisterLeavesTheColumnsTheirOwn();
    void loopRidesOutAPulledAdapter();
};

void tst_RecordsLoop::loopOfTwentyTicks()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 6, { "--steady" });
    QVERIFY(sim);
    writeCommSet(dir.path(), "6,9600\r\n");
    CommControl serial(dir.path());
    RecordingSeam seam;
    const QString path = dir.filePath("readings.csv");
    ShellSeams seams;
    seams.recordsDialogs.recordingFile = [&path](QWidget *, const QString &) { return path; };
    MainWindow shell(serial, dir.path(), &seam, seams);
    frmMain &window = shell.console();
    const ConsoleUi ui(window);
    window.load();
    RecordsFeed *records = &shell.records();
    shell.findChild<QAction *>("startRecordingAction")->trigger();
    QVERIFY(records->recorder().isRecording());

    // Stopped from the 20th row itself, so no 21st request goes out.
    connect(&records->recorder(), &CsvRecorder::rowWritten, &window, [&ui](qint64 rows) {
        if (rows == 20)
            ui.cmdStopOnce->click();
    });
    // Slow enough that every reply is in before the next tick, on a slow machine too.
    ui.txtTimerSet->setText("250");
    ui.cmdOneM->click();
    QVERIFY(ui.Timer2->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!ui.Timer2->isActive(), 60000);
    shell.findChild<QAction *>("stopRecordingAction")->trigger();
    QCOMPARE(seam.boxes.size(), 0);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 22); // header, 20 rows, nothing after the last line end
    QCOMPARE(lines.first(), QByteArray("time,station,lux,temperature,humidity,outcome\r"));
    QCOMPARE(lines.last(), QByteArray());
    const QRegularExpression row(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,1,500,23\.45,60,answered\r$)");
    for (int i = 1; i <= 20; ++i)
        QVERIFY2(row.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].constData());

    TrafficLogModel &log = records->trafficLog();
    log.flush();
    QCOMPARE(log.rowCount(), 40);
    for (int i = 0; i < 40; ++i) {
        const bool received = i % 2 == 1;
        QCOMPARE(log.index(i, TrafficLogModel::DirectionColumn).data().toString(), received ? "接收" : "发送");
        QCOMPARE(log.index(i, TrafficLogModel::BytesColumn).data().toString(),
                 received ? "01 03 06 01 F4 09 29 17 70 4D 31" : "01 03 00 00 00 03 05 CB");
        QCOMPARE(log.index(i, TrafficLogModel::OutcomeColumn).data().toString(), received ? "正常" : "");
    }

    const StationTrend *trend = records->trend().at({ QStringLiteral("COM6"), 1 });
    QVERIFY(trend);
    QCOMPARE(trend->size(), std::size_t(20));
    for (std::size_t i = 0; i < trend->size(); ++i) {
        QCOMPARE(trend->values(0)[i], 500.0f);
        QCOMPARE(trend->values(1)[i], 23.45f);
        QCOMPARE(trend->values(2)[i], 60.0f);
        QCOMPARE(trend->breaks()[i], quint8(0));
    }
}

void tst_RecordsLoop::startRegisterLeavesTheColumnsTheirOwn_data()
{
    QTest::addColumn<QString>("start");  // 起始地址 as typed
    QTest::addColumn<QString>("values"); // the row after the station: ,lux,temperature,humidity
    QTest::newRow("from register 1") << "1" << ",,23.45,60";
    QTest::newRow("from register 2") << "2" << ",,,60";
}

// 单次 with 起始地址 other than 0 against the simulated sensor: the row and the trend hold register 0
// as lux, 1 as temperature, 2 as humidity, a register the reply did not carry as a gap.
void tst_RecordsLoop::startRegisterLeavesTheColumnsTheirOwn()
{
    QFETCH(QString, start);
    QFETCH(QString, values);

    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 6, { "--steady" });
    QVERIFY(sim);
    writeCommSet(dir.path(), "6,9600\r\n");
    CommControl serial(dir.path());
    RecordingSeam seam;
    const QString path = dir.filePath("readings.csv");
    ShellSeams seams;
    seams.recordsDialogs.recordingFile = [&path](QWidget *, const QString &) { return path; };
    MainWindow shell(serial, dir.path(), &seam, seams);
    frmMain &window = shell.console();
    const ConsoleUi ui(window);
    window.load();
    RecordsFeed *records = &shell.records();
    shell.findChild<QAction *>("startRecordingAction")->trigger();
    QVERIFY(records->recorder().isRecording());
    QSignalSpy rows(&records->recorder(), &CsvRecorder::rowWritten);
    ui.txtStartID->setText(start);
    ui.comDoOnce->click();
    QTRY_COMPARE_WITH_TIMEOUT(rows.size(), 1, 30000);
    shell.findChild<QAction *>("stopRecordingAction")->trigger();
    QCOMPARE(seam.boxes.size(), 0);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    const QByteArray row = lines[1];
    QVERIFY2(row.endsWith(",1" + values.toLatin1() + ",answered\r"), row.constData());

    const StationTrend *trend = records->trend().at({ QStringLiteral("COM6"), 1 });
    QVERIFY(trend);
    QCOMPARE(trend->size(), std::size_t(1));
    QVERIFY2(std::isnan(trend->values(0)[0]), qPrintable(QString::number(trend->values(0)[0])));
    if (start == QLatin1String("1"))
        QCOMPARE(trend->values(1)[0], 23.45f);
    else
        QVERIFY(std::isnan(trend->values(1)[0]));
    QCOMPARE(trend->values(2)[0], 60.0f);
}

// The adapter pulled out during a recorded loop and plugged back behind the same COMn, twice: one box
// that does not hold the loop up, the status bar says it is trying again, every tick meanwhile is a
// row without values, and the loop and the recording go on by themselves once the port is back.
void tst_RecordsLoop::loopRidesOutAPulledAdapter()
{
    QTemporaryDir dir;
    auto sim = startSimulator(dir.path(), 6, { "--steady" });
    QVERIFY(sim);
    writeCommSet(dir.path(), "6,9600\r\n");
    CommControl serial(dir.path());
    RecordingSeam seam;
    const QString path = dir.filePath("night.csv");
    ShellSeams seams;
    seams.recordsDialogs.recordingFile = [&path](QWidget *, const QString &) { return path; };
    MainWindow shell(serial, dir.path(), &seam, seams);
    frmMain &window = shell.console();
    const ConsoleUi ui(window);
    window.load();
    shell.findChild<QAction *>("startRecordingAction")->trigger();
    const auto rows = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1)
                                              : QStringList();
    };
    const auto statusText = [&shell](const char *name) { return shell.findChild<QLabel *>(QLatin1String(name))->text(); };
    ui.txtTimerSet->setText("200");
    ui.cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(rows().size() >= 3, 30000);

    QVERIFY(sim->pull());
    QTRY_VERIFY_WITH_TIMEOUT(statusText("portFailure").startsWith(QString::fromUtf8("串口已断开，正在重试…（")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rows().last().endsWith(QLatin1String(",1,,,,disconnected")), 30000);
    const qsizetype lostRows = rows().size();
    QTRY_VERIFY_WITH_TIMEOUT(rows().size() >= lostRows + 2, 30000); // ticks go on while the port is away
    QCOMPARE(seam.texts(), QStringList{ QString::fromUtf8("打开串口出错，请确定串口是否已被占用") });
    QVERIFY(!seam.boxes.first().waits); // on screen, the loop goes on

    // What the status bar said the moment the port was back (the next outcome soon replaces it).
    QString restored;
    connect(&shell.master(), &lux::ModbusMaster::lineRestored, &shell, [&] { restored = statusText("lastOutcome"); });
    sim = startSimulator(dir.path(), 6, { "--steady" });
    QVERIFY(sim);
    QTRY_VERIFY_WITH_TIMEOUT(!restored.isEmpty(), 30000);
    QVERIFY2(QRegularExpression(QString::fromUtf8("^已重新连接 \\d\\d:\\d\\d:\\d\\d$")).match(restored).hasMatch(), qPrintable(restored));
    QTRY_VERIFY_WITH_TIMEOUT(rows().last().endsWith(QLatin1String(",1,500,23.45,60,answered")), 30000);
    QVERIFY(ui.Timer2->isActive());
    QVERIFY(statusText("portFailure").isEmpty());

    // Pulled once more during the same loop: the status bar says so again, no second box.
    QVERIFY(sim->pull());
    QTRY_VERIFY_WITH_TIMEOUT(rows().last().endsWith(QLatin1String(",1,,,,disconnected")), 30000);
    QVERIFY(statusText("portFailure").startsWith(QString::fromUtf8("串口已断开，正在重试…（")));
    sim = startSimulator(dir.path(), 6, { "--steady" });
    QVERIFY(sim);
    QTRY_VERIFY_WITH_TIMEOUT(rows().last().endsWith(QLatin1String(",1,500,23.45,60,answered")), 30000);
    ui.cmdStopOnce->click();
    shell.findChild<QAction *>("stopRecordingAction")->trigger();
    QCOMPARE(seam.texts().size(), 1); // one box for the whole loop

    QStringList outcomes;
    for (const QString &row : rows()) {
        QVERIFY2(row.endsWith(QLatin1String(",1,500,23.45,60,answered")) || row.endsWith(QLatin1String(",1,,,,disconnected")), qPrintable(row));
        const QString outcome = row.section(QLatin1Char(','), -1);
        if (outcomes.isEmpty() || outcomes.last() != outcome)
            outcomes << outcome;
    }
    QCOMPARE(outcomes, QStringList({ "answered", "disconnected", "answered", "disconnected", "answered" }));
}

QTEST_MAIN(tst_RecordsLoop)
#include "tst_recordsloop.moc"
