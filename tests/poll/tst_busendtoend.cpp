// 总线轮询 against luxsim playing stations 1-5 with 4 dead, on a pseudo-terminal behind COM1:
// four live rows with their own values, station 4 unanswered and backed off, while the main
// window's loop goes on asking station 2 on the same port.
#include "consolefixture.h"
#include "poll/buspoller.h"
#include "shell/buspollwindow.h"
#include "shell/bustablemodel.h"
#include "shell/mainwindow.h"
#include "simulator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

class tst_BusEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void fourLiveRowsBesideTheLoop();
};

void tst_BusEndToEnd::fourLiveRowsBesideTheLoop()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--stations", "1-5", "--silent", "4", "--steady" });
    QVERIFY(sim);
    writeCommSet(dir.path(), "1,9600\r\n");
    CommControl serial(dir.path());
    RecordingSeam seam;
    MainWindow shell(serial, dir.path(), &seam);
    shell.console().load();
    QVERIFY(serial.portOpen());
    shell.master().setResponseTimeout(200);

    // The main window's loop on station 2.
    ConsoleUi ui(shell.console());
    ui.txtStationID->setText("2");
    ui.txtTimerSet->setText("300");
    ui.cmdOneM->click();

    BusPollWindow *window = shell.busPoll().showWindow();
    auto *edit = window->findChild<QLineEdit *>("stationsEdit");
    edit->setText("1-5");
    emit edit->editingFinished();
    window->findChild<QSpinBox *>("intervalSpin")->setValue(0);
    window->findChild<QPushButton *>("startButton")->click();

    const BusTableModel &table = window->table();
    const auto text = [&](int station, int column) { return table.index(table.rowOf(station), column).data().toString(); };
    const auto count = [&](int station, int column) { return table.index(table.rowOf(station), column).data().toInt(); };
    QTRY_VERIFY_WITH_TIMEOUT(count(4, BusTableModel::Failed) >= 4 && count(5, BusTableModel::Answered) >= 15, 30000);

    const QStringList lux{ "500", "600", "700", "", "900" };
    for (const int station : { 1, 2, 3, 5 }) {
        QCOMPARE(text(station, BusTableModel::Lux), lux[station - 1]);
        QCOMPARE(text(station, BusTableModel::Temperature), QStringLiteral("23.45"));
        QCOMPARE(text(station, BusTableModel::Humidity), QStringLiteral("60"));
        QCOMPARE(text(station, BusTableModel::Outcome), QStringLiteral("正常"));
        QCOMPARE(count(station, BusTableModel::Failed), 0);
    }
    QCOMPARE(count(4, BusTableModel::Answered), 0);
    QVERIFY(text(4, BusTableModel::Lux).isEmpty());
    QVERIFY(text(4, BusTableModel::LastAnswered).isEmpty());
    QVERIFY2(text(4, BusTableModel::Outcome).startsWith(QStringLiteral("无应答（连续")), qPrintable(text(4, BusTableModel::Outcome)));
    // Backed off: asked in rounds 1, 2, 3, 7, 11, ... while station 5 answers every round.
    const int rounds = count(5, BusTableModel::Answered) + 1;
    QVERIFY2(count(4, BusTableModel::Failed) <= 3 + (rounds - 3) / 4,
             qPrintable(QStringLiteral("station 4 asked %1 times in %2 rounds").arg(count(4, BusTableModel::Failed)).arg(rounds)));

    // The loop still runs beside the poll, answered by station 2.
    const int ticks = ui.lblCounter->text().toInt();
    QTRY_VERIFY_WITH_TIMEOUT(ui.lblCounter->text().toInt() >= ticks + 3, 20000);
    QCOMPARE(ui.txtValue[0]->text(), QStringLiteral("600"));
    ui.cmdStopOnce->click();
    window->stop();
    QTRY_VERIFY_WITH_TIMEOUT(shell.master().isIdle(), 5000);
}

QTEST_MAIN(tst_BusEndToEnd)
#include "tst_busendtoend.moc"
