// Faults a bench produces, against the simulated sensor over a real pseudo-terminal: the adapter
// pulled out and plugged back during a loop, and a long loop over a line that drops, corrupts,
// splits and pads replies.
#include "consolefixture.h"
#include "link/numbers.h"
#include "simulator.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>

class tst_Faults : public QObject
{
    Q_OBJECT
private slots:
    void unplugAndReplugDuringLoop();
    void noisyLineForTwoHundredTicks();
};

static int counter(const QLabel *label)
{
    return label->text().toInt();
}

void tst_Faults::unplugAndReplugDuringLoop()
{
    QTemporaryDir dir;
    auto sim = startSimulator(dir.path(), 6, { "--steady" });
    QVERIFY(sim);
    RealConsole console(dir.path(), 6);
    const ConsoleUi &ui = console.ui;
    ui.txtTimerSet->setText("50");
    ui.cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(counter(ui.lblCounter) >= 6, 10000);

    // Pulled out: the device goes and the simulator dies without cleaning up, as a vanished USB
    // adapter does.
    QVERIFY(sim->pull());
    QTRY_VERIFY_WITH_TIMEOUT(!console.state().PortReady, 10000);
    QCOMPARE(console.seam.texts(), QStringList{ "打开串口出错，请确定串口是否已被占用" });
    QVERIFY(!console.serial.portOpen());
    QCOMPARE(ui.frontIndicator(), ui.imgNotConnected);
    QVERIFY(ui.Timer2->isActive()); // the loop runs on, silently
    const int silentAt = counter(ui.lblCounter);
    QSignalSpy ticks(ui.Timer2, &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 5, 20000);
    QCOMPARE(counter(ui.lblCounter), silentAt);
    QCOMPARE(console.seam.boxes.size(), 1);

    // Plugged back (a new terminal behind the same COM6 link) and chosen again: work resumes.
    sim = startSimulator(dir.path(), 6, { "--steady" });
    QVERIFY(sim);
    for (QLineEdit *box : ui.txtValue)
        box->setText("-");
    ui.Combo1->activated(ui.Combo1->currentIndex());
    QVERIFY(console.state().PortReady);
    QTRY_VERIFY_WITH_TIMEOUT(counter(ui.lblCounter) >= silentAt + 5, 10000);
    QTRY_COMPARE(ui.txtValue[0]->text(), QStringLiteral("500"));
    ui.cmdStopOnce->click();
    QCOMPARE(console.seam.boxes.size(), 1);
}

void tst_Faults::noisyLineForTwoHundredTicks()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 7,
                                    { "--drop", "0.1", "--corrupt", "0.1", "--split", "0.1", "--stray", "0.1",
                                      "--seed", "11" });
    QVERIFY(sim);
    RealConsole console(dir.path(), 7);
    const ConsoleUi &ui = console.ui;
    QSignalSpy started(&console.master, &lux::ModbusMaster::exchangeStarted);
    QSignalSpy ended(&console.master, &lux::ModbusMaster::exchangeEnded);
    const auto requestsEnded = [&] {
        return qsizetype(std::count_if(ended.cbegin(), ended.cend(), [](const QList<QVariant> &args) {
            return args.at(0).value<lux::Exchange>().outcome != lux::Outcome::Unsolicited;
        }));
    };
    ui.txtTimerSet->setText("50");
    ui.cmdOneM->click();
    QTRY_VERIFY_WITH_TIMEOUT(counter(ui.lblCounter) >= 201, 60000);
    ui.cmdStopOnce->click();
    // The last request's reply has come, or the window has given up on it.
    QTRY_COMPARE_WITH_TIMEOUT(requestsEnded(), started.count(), 20000);

    // Nothing stopped the loop or opened a box; most replies were decoded, lost ones are missing
    // from the count, and every value box holds a number.
    QVERIFY(console.seam.boxes.isEmpty());
    QVERIFY(console.serial.portOpen());
    const int replies = counter(ui.lblErrCounter) - 1;
    QVERIFY2(replies > 150 && replies <= counter(ui.lblCounter), qPrintable(ui.lblErrCounter->text()));
    for (int i = 0; i < 3; ++i)
        QVERIFY(lux::parseNumber(ui.txtValue[i]->text()).has_value());
    QVERIFY(!ui.txtState->toPlainText().isEmpty());
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
