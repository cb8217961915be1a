// 总线轮询 on a fake bus: a row per station with its own values, a dead station's old values
// marked and its backoff and recovery, the main window's requests going out between the poll's,
// the scan's addresses joining it, and one CSV row per station asked per round.
#include "consolefixture.h"
#include "records/recordsfeed.h"
#include "poll/buspoller.h"
#include "shell/buspollwindow.h"
#include "shell/bustablemodel.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

namespace {

// Each station's answer to 03 read of registers 0-2: lux 500 at 1, 100 more at each next (1234 at
// 9), 23.45 °C, 60 %RH.
const QHash<int, QByteArray> kAnswers{
    { 1, QByteArray::fromHex("01030601F4092917704D31") }, { 2, QByteArray::fromHex("020306025809291770C9EA") },
    { 3, QByteArray::fromHex("03030602BC09291770B46C") }, { 5, QByteArray::fromHex("0503060384092917703FD8") },
    { 9, QByteArray::fromHex("09030604D2092917702363") },
};

// The main window on a fake port that plays a bus of sensors, its 总线轮询 window open.
struct BusFixture
{
    BusFixture()
    {
        comm.onOutput = [this](const QByteArray &request) {
            const int station = quint8(request.at(0));
            if (!dead.contains(station) && kAnswers.contains(station))
                comm.receive(kAnswers.value(station));
        };
        ShellSeams seams;
        seams.scanPorts = [] { return QList<ReachablePort>{ { 2, QStringLiteral("/dev/ttyUSB0") }, { 3, QStringLiteral("/dev/ttyUSB1") } }; };
        seams.scanFacility = [] {
            auto fake = std::make_unique<FakeCommControl>();
            FakeCommControl *port = fake.get();
            port->onOutput = [port](const QByteArray &request) {
                if (request != QByteArray::fromHex("FA250200000199FE") || !port->settings().startsWith("9600"))
                    return;
                port->receive(QByteArray::fromHex(port->commPort() == 2 ? "FA25010360A6" : "FA250105E0A4"));
            };
            return fake;
        };
        shell = std::make_unique<MainWindow>(comm, dir.path(), &seam, std::move(seams));
        shell->console().load();
        shell->master().setResponseTimeout(60);
        window = shell->busPoll().showWindow();
    }

    void setStations(const QString &text)
    {
        auto *edit = window->findChild<QLineEdit *>("stationsEdit");
        edit->setText(text);
        emit edit->editingFinished();
    }
    void start(int intervalMs)
    {
        window->findChild<QSpinBox *>("intervalSpin")->setValue(intervalMs);
        window->findChild<QPushButton *>("startButton")->click();
    }
    const BusTableModel &table() const { return window->table(); }
    QVariant cell(int station, int column, int role = Qt::DisplayRole) const
    {
        return table().index(table().rowOf(station), column).data(role);
    }
    QString text(int station, int column) const { return cell(station, column).toString(); }
    int count(int station, int column) const { return cell(station, column).toInt(); }
    bool italic(int station, int column) const
    {
        const QVariant font = cell(station, column, Qt::FontRole);
        return font.isValid() && font.value<QFont>().italic();
    }
    // Requests written to a station so far.
    int written(int station) const
    {
        return int(std::count_if(comm.written.cbegin(), comm.written.cend(),
                                 [station](const QByteArray &frame) { return quint8(frame.at(0)) == station; }));
    }

    FakeCommControl comm;
    RecordingSeam seam;
    QTemporaryDir dir;
    QSet<int> dead;
    std::unique_ptr<MainWindow> shell;
    BusPollWindow *window = nullptr;
};

QString asked(const QList<QVariant> &roundStarted)
{
    QStringList names;
    for (const int station : roundStarted.at(1).value<QList<int>>())
        names << QString::number(station);
    return names.join(' ');
}

} // namespace

class tst_BusPoll : public QObject
{
    Q_OBJECT
private slots:
    void windowFromTheToolsMenu();
    void rowPerStationWithItsOwnValues();
    void stationList_data();
    void stationList();
    void roundsKeepTheIntervalAndNeverOverlap();
    void deadStationMarkedBackedOffAndRecovers();
    void windowRequestsGoBetweenThePolls();
    void closedPortBacksNobodyOff();
    void scanAddsEveryAddressFound();
    void csvRowPerStationPerRound();
};

void tst_BusPoll::windowFromTheToolsMenu()
{
    FakeCommControl comm;
    RecordingSeam seam;
    QTemporaryDir dir;
    MainWindow shell(comm, dir.path(), &seam);
    shell.console().load();
    const QSize client = shell.centralWidget()->size();
    auto *entry = shell.findChild<QAction *>("busPollAction");
    QVERIFY(entry);
    entry->trigger();
    auto *window = shell.findChild<BusPollWindow *>("busPollWindow");
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QVERIFY(!window->isModal());
    QCOMPARE(window->windowTitle(), QStringLiteral("总线轮询"));
    // The main window's client area is left as it is, and a second trigger shows the same window.
    QCOMPARE(shell.centralWidget(), &shell.console());
    QCOMPARE(shell.centralWidget()->size(), client);
    entry->trigger();
    QCOMPARE(shell.findChildren<BusPollWindow *>().size(), 1);
}

void tst_BusPoll::rowPerStationWithItsOwnValues()
{
    BusFixture f;
    f.setStations("1-3, 5");
    QCOMPARE(f.table().rowCount(), 4);
    // Three rounds, stopped as the fourth begins.
    connect(&f.window->poller(), &BusPoller::roundStarted, f.window, [&f](qint64 round) {
        if (round == 4)
            f.window->findChild<QPushButton *>("stopButton")->click();
    });
    f.start(0);
    QTRY_VERIFY(!f.window->poller().isRunning() && f.shell->master().isIdle());

    const QStringList lux{ "500", "600", "700", "", "900" };
    for (const int station : { 1, 2, 3, 5 }) {
        QCOMPARE(f.text(station, BusTableModel::Address), QString::number(station));
        QCOMPARE(f.text(station, BusTableModel::Lux), lux[station - 1]);
        QCOMPARE(f.text(station, BusTableModel::Temperature), QStringLiteral("23.45"));
        QCOMPARE(f.text(station, BusTableModel::Humidity), QStringLiteral("60"));
        QCOMPARE(f.text(station, BusTableModel::Outcome), QStringLiteral("正常"));
        QVERIFY2(f.text(station, BusTableModel::ResponseTime).endsWith(" ms"), qPrintable(f.text(station, BusTableModel::ResponseTime)));
        QCOMPARE(f.count(station, BusTableModel::Failed), 0);
        QCOMPARE(f.count(station, BusTableModel::Answered), 3);
        QVERIFY(!f.text(station, BusTableModel::LastAnswered).isEmpty());
        QVERIFY(!f.italic(station, BusTableModel::Lux));
        QVERIFY(!f.cell(station, BusTableModel::Lux, Qt::ToolTipRole).isValid());
    }
    // Every station once a round, in the order listed.
    QCOMPARE(f.comm.written.size(), 12);
    QCOMPARE(f.comm.written.mid(0, 4), (QList<QByteArray>{ QByteArray::fromHex("01030000000305CB"), QByteArray::fromHex("02030000000305F8"),
                                                           QByteArray::fromHex("0303000000030429"), QByteArray::fromHex("050300000003044F") }));
    QCOMPARE(f.comm.written.mid(4, 4), f.comm.written.mid(0, 4));
    QCOMPARE(f.comm.written.mid(8, 4), f.comm.written.mid(0, 4));
    // Stopped, nothing more is asked.
    const qsizetype total = f.comm.written.size();
    QTest::qWait(100);
    QCOMPARE(f.comm.written.size(), total);

    // Closing the window stops a running poll.
    f.start(0);
    QTRY_VERIFY(f.comm.written.size() > total);
    f.window->close();
    QVERIFY(!f.window->poller().isRunning());
}

void tst_BusPoll::stationList_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("stations");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");

    QTest::newRow("runs and singles") << "7, 1-3" << QList<int>{ 1, 2, 3, 7 } << "1-3, 7" << false;
    QTest::newRow("repeats once") << "2,2,1-2" << QList<int>{ 1, 2 } << "1, 2" << false;
    QTest::newRow("broadcast is no station") << "0-3" << QList<int>{ 4, 5 } << "0-3" << true;
    QTest::newRow("beyond 247") << "240-250" << QList<int>{ 4, 5 } << "240-250" << true;
    QTest::newRow("words") << "all" << QList<int>{ 4, 5 } << "all" << true;
}

void tst_BusPoll::stationList()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, stations);
    QFETCH(QString, shown);
    QFETCH(bool, refused);

    BusFixture f;
    f.setStations("4, 5");
    f.setStations(typed);
    QCOMPARE(f.window->stations(), stations);
    QCOMPARE(f.window->poller().stations(), stations);
    QCOMPARE(f.window->findChild<QLineEdit *>("stationsEdit")->text(), shown);
    QCOMPARE(f.window->findChild<QLabel *>("stationsNote")->isVisible(), refused);

    // 加入 appends one; 删除 takes the selected rows out.
    f.window->findChild<QSpinBox *>("addSpin")->setValue(20);
    f.window->findChild<QPushButton *>("addButton")->click();
    QCOMPARE(f.window->stations(), stations + QList<int>{ 20 });
    auto *view = f.window->findChild<QTableView *>("busTable");
    view->selectRow(0);
    f.window->findChild<QPushButton *>("removeButton")->click();
    QCOMPARE(f.window->stations(), stations.mid(1) + QList<int>{ 20 });
}

void tst_BusPoll::roundsKeepTheIntervalAndNeverOverlap()
{
    BusFixture f;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> starts;
    QString events; // R a round started, E one of its requests ended
    connect(&f.window->poller(), &BusPoller::roundStarted, f.window, [&] {
        starts << clock.elapsed();
        events += 'R';
    });
    connect(&f.window->poller(), &BusPoller::stationEnded, f.window, [&] { events += 'E'; });

    // Quick answers: a round every 300 ms, never sooner.
    f.setStations("1-2");
    f.start(300);
    QTRY_VERIFY_WITH_TIMEOUT(starts.size() >= 4, 20000);
    f.window->stop();
    for (qsizetype i = 1; i < 4; ++i)
        QVERIFY2(starts[i] - starts[i - 1] >= 299, qPrintable(QStringLiteral("round %1 after %2 ms").arg(i + 1).arg(starts[i] - starts[i - 1])));
    QVERIFY2(events.startsWith("REEREEREER"), qPrintable(events));

    // A round longer than the interval (station 2 silent for 150 ms) is followed when it ends:
    // no round starts before the last one's requests have ended, and none is skipped.
    QTRY_VERIFY(f.shell->master().isIdle());
    f.dead.insert(2);
    f.shell->master().setResponseTimeout(150);
    starts.clear();
    events.clear();
    f.start(50);
    QTRY_VERIFY_WITH_TIMEOUT(starts.size() >= 4, 20000);
    f.window->stop();
    QTRY_VERIFY(f.shell->master().isIdle());
    QVERIFY2(events.startsWith("REEREEREER"), qPrintable(events));
    for (qsizetype i = 1; i < 3; ++i)
        QVERIFY2(starts[i] - starts[i - 1] >= 149, qPrintable(QStringLiteral("round %1 after %2 ms").arg(i + 1).arg(starts[i] - starts[i - 1])));
}

void tst_BusPoll::deadStationMarkedBackedOffAndRecovers()
{
    BusFixture f;
    QSignalSpy rounds(&f.window->poller(), &BusPoller::roundStarted);
    f.setStations("1-3");
    f.start(0);
    QTRY_VERIFY(f.count(2, BusTableModel::Answered) >= 2);

    // Station 2 goes silent: its values stay, marked as old, and the row says why.
    f.dead.insert(2);
    QTRY_VERIFY(f.count(2, BusTableModel::Failed) >= 1);
    QCOMPARE(f.text(2, BusTableModel::Lux), QStringLiteral("600"));
    QCOMPARE(f.text(2, BusTableModel::Outcome), QStringLiteral("无应答"));
    QVERIFY(f.italic(2, BusTableModel::Lux));
    QVERIFY(f.italic(2, BusTableModel::Humidity));
    QVERIFY(f.cell(2, BusTableModel::Lux, Qt::ForegroundRole).isValid());
    QVERIFY2(f.cell(2, BusTableModel::Lux, Qt::ToolTipRole).toString().startsWith("旧值："),
             qPrintable(f.cell(2, BusTableModel::Lux, Qt::ToolTipRole).toString()));
    QVERIFY(f.text(2, BusTableModel::ResponseTime).isEmpty());
    QVERIFY(!f.italic(1, BusTableModel::Lux));

    // After three failed rounds in a row it is asked every fourth round, and the row says so.
    QTRY_VERIFY(f.text(2, BusTableModel::Outcome).contains("每 4 轮问一次"));
    QVERIFY2(QRegularExpression("^无应答（连续 \\d+ 轮失败，每 4 轮问一次）$").match(f.text(2, BusTableModel::Outcome)).hasMatch(),
             qPrintable(f.text(2, BusTableModel::Outcome)));
    QVERIFY(f.cell(2, BusTableModel::Outcome, Qt::ToolTipRole).toString().contains("下次在第"));
    const qsizetype backedOffAt = rounds.size();
    QTRY_VERIFY_WITH_TIMEOUT(rounds.size() >= backedOffAt + 9, 20000);
    QStringList after;
    for (qsizetype i = backedOffAt; i < backedOffAt + 8; ++i)
        after << asked(rounds.at(i));
    QCOMPARE(after.count("1 2 3"), 2);
    QCOMPARE(after.count("1 3"), 6);
    const qsizetype firstAsked = after.indexOf("1 2 3");
    QCOMPARE(after.at(firstAsked + 4), QStringLiteral("1 2 3"));
    QCOMPARE(f.text(2, BusTableModel::Lux), QStringLiteral("600"));

    // It answers again: fresh values, no backoff, asked every round.
    f.dead.remove(2);
    QTRY_COMPARE_WITH_TIMEOUT(f.text(2, BusTableModel::Outcome), QStringLiteral("正常"), 20000);
    QVERIFY(!f.italic(2, BusTableModel::Lux));
    QVERIFY(!f.cell(2, BusTableModel::Lux, Qt::ToolTipRole).isValid());
    const qsizetype recoveredAt = rounds.size();
    QTRY_VERIFY(rounds.size() >= recoveredAt + 4);
    for (qsizetype i = recoveredAt; i < recoveredAt + 4; ++i)
        QCOMPARE(asked(rounds.at(i)), QStringLiteral("1 2 3"));
}

void tst_BusPoll::windowRequestsGoBetweenThePolls()
{
    BusFixture f;
    // Each poll's request takes a while: station 2 never answers.
    f.dead.insert(2);
    f.shell->master().setResponseTimeout(150);
    f.setStations("1-3");
    f.start(0);
    QTRY_VERIFY(f.written(2) >= 1);

    // 单次 at station 9 goes out right after the request on the line, not after the round.
    ConsoleUi ui(f.shell->console());
    ui.txtStationID->setText("9");
    const qsizetype before = f.comm.written.size();
    ui.comDoOnce->click();
    QTRY_COMPARE(ui.txtValue[0]->text(), QStringLiteral("1234"));
    const qsizetype single = f.comm.written.indexOf(QByteArray::fromHex("0903000000030483"));
    QVERIFY2(single >= before && single <= before + 1, qPrintable(QStringLiteral("written %1th, %2 before the click").arg(single).arg(before)));

    // The window's loop runs beside the poll: both keep being answered.
    ui.txtTimerSet->setText("100");
    ui.cmdOneM->click();
    const int loopBefore = f.written(9);
    const int pollBefore = f.count(1, BusTableModel::Answered);
    QTRY_VERIFY(f.written(9) >= loopBefore + 3 && f.count(1, BusTableModel::Answered) >= pollBefore + 3);
    QCOMPARE(f.text(1, BusTableModel::Lux), QStringLiteral("500"));
    QCOMPARE(f.text(3, BusTableModel::Lux), QStringLiteral("700"));
    QCOMPARE(f.table().rowOf(9), -1);
}

void tst_BusPoll::closedPortBacksNobodyOff()
{
    BusFixture f;
    QSignalSpy rounds(&f.window->poller(), &BusPoller::roundStarted);
    f.setStations("1-2");
    f.start(0);
    QTRY_VERIFY(f.count(2, BusTableModel::Answered) >= 1);

    // The port closes (the sensor scan borrows it, say): every request ends at once, the rows say
    // why and keep their values as old, and the rounds slow down rather than spin.
    f.comm.setPortOpen(false);
    QTRY_COMPARE(f.text(2, BusTableModel::Outcome), QStringLiteral("端口断开"));
    const qsizetype closedAt = rounds.size();
    QTRY_VERIFY(rounds.size() >= closedAt + 5);
    QVERIFY(f.italic(1, BusTableModel::Lux));
    QCOMPARE(f.text(1, BusTableModel::Lux), QStringLiteral("500"));
    QVERIFY(!f.window->poller().plan().isBackedOff(1));
    QVERIFY(!f.window->poller().plan().isBackedOff(2));
    QCOMPARE(asked(rounds.last()), QStringLiteral("1 2"));

    // Open again, both are answered from the next round on.
    f.comm.setPortOpen(true);
    QTRY_VERIFY(f.text(1, BusTableModel::Outcome) == QStringLiteral("正常") && f.text(2, BusTableModel::Outcome) == QStringLiteral("正常"));
    QVERIFY(!f.italic(2, BusTableModel::Lux));
}

void tst_BusPoll::scanAddsEveryAddressFound()
{
    BusFixture f;
    f.setStations("1");
    f.window->close();
    f.shell->findChild<QAction *>("sensorScanAction")->trigger();
    auto *dialog = f.shell->findChild<QDialog *>("scanDialog");
    QVERIFY(dialog);
    auto *add = dialog->findChild<QPushButton *>("busPollButton");
    QVERIFY(!add->isEnabled());
    dialog->findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled(), 20000);
    add->click();
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.window->stations(), (QList<int>{ 1, 3, 5 }));
    QCOMPARE(f.window->findChild<QLineEdit *>("stationsEdit")->text(), QStringLiteral("1, 3, 5"));
}

void tst_BusPoll::csvRowPerStationPerRound()
{
    BusFixture f;
    const QString path = QDir(f.dir.path()).filePath("bus.csv");
    QVERIFY(f.shell->records().recorder().start(path, CsvRecorder::Mode::Replace));
    f.dead.insert(2);
    // Four rounds: three with every station, the fourth without the one backed off.
    connect(&f.window->poller(), &BusPoller::roundStarted, f.window, [&f](qint64 round) {
        if (round == 5)
            f.window->stop();
    });
    f.setStations("1-3");
    f.start(0);
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->poller().isRunning() && f.shell->master().isIdle(), 20000);
    f.shell->records().recorder().stop();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList rows = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(rows.takeFirst(), QStringLiteral("time,station,lux,temperature,humidity,outcome"));
    for (QString &row : rows)
        row = row.section(',', 1); // the time varies
    const QString one = "1,500,23.45,60,answered";
    const QString two = "2,,,,unanswered";
    const QString three = "3,700,23.45,60,answered";
    QCOMPARE(rows, (QStringList{ one, two, three, one, two, three, one, two, three, one, three }));
}

QTEST_MAIN(tst_BusPoll)
#include "tst_buspoll.moc"
