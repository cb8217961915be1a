// The frame around the window: its client area untouched, the whole menu bar, the status bar
// telling how each exchange ended, the response timeout kept in luxtool.ini.
#include "consolefixture.h"
#include "serial/linecontrol.h"
#include "serial/toolsettings.h"
#include "shell/mainwindow.h"
#include "shell/statusmessages.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTest>

class tst_MainWindow : public QObject
{
    Q_OBJECT
private slots:
    void frameKeepsTheClientArea();
    void everyMenuAndEntry();
    void statusTellsTheOutcome_data();
    void statusTellsTheOutcome();
    void tallyCountsAndRestartsWithTheLoop();
    void listeningIsShownUntilStopped();
    void requestRightAfterTheLossWaitsForNobody();
    void responseTimeoutFromTheIniFile();
    void responseTimeoutSavedBesideCommSet();
    void directionControlKeptInTheIniFile();
    void firstStartHint_data();
    void firstStartHint();
    void longMessageFitsAndStays();
    void historyKeepsTheLastHundred();
    void quietUploadExplained_data();
    void quietUploadExplained();
};

// A main window on a fake port, with its settings in a fresh directory.
struct ShellFixture
{
    explicit ShellFixture(const QByteArray &ini = {})
    {
        if (!ini.isEmpty()) {
            QFile file(QDir(dir.path()).filePath("luxtool.ini"));
            if (file.open(QIODevice::WriteOnly))
                file.write(ini);
        }
        shell = std::make_unique<MainWindow>(comm, dir.path(), &seam);
        shell->console().load();
    }
    QString status(const char *name) const { return shell->findChild<QLabel *>(name)->text(); }

    FakeCommControl comm;
    RecordingSeam seam;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> shell;
};

void tst_MainWindow::frameKeepsTheClientArea()
{
    ShellFixture f;
    frmMain &console = f.shell->console();
    QCOMPARE(f.shell->centralWidget(), &console);
    QCOMPARE(console.size(), QSize(834, 653));
    f.shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.shell.get()));
    QVERIFY(console.isVisible());
    QVERIFY(!console.isWindow());
    QCOMPARE(console.size(), QSize(834, 653));
    QVERIFY(f.shell->windowTitle().startsWith(QStringLiteral("TQ4812B光照度传感器工具软件-")));
    QVERIFY(f.shell->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(f.shell->windowFlags() & Qt::WindowMaximizeButtonHint));
}

// The whole menu bar, as a main window built anywhere has it: each tool's entries in their menu.
void tst_MainWindow::everyMenuAndEntry()
{
    ShellFixture f;
    QStringList bar;
    for (QAction *menu : f.shell->menuBar()->actions()) {
        QStringList entries;
        for (QAction *entry : menu->menu()->actions())
            entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        bar << menu->text() + ": " + entries.join(" | ");
    }
    QCOMPARE(bar, (QStringList{ "文件(&F): 退出(&X)",
                                "通讯(&C): 应答超时… | 串口映射… | 适配器回显 | RS-485 方向控制",
                                "记录(&R): 通讯记录… | - | 开始记录… | 停止记录 | - | 趋势图…",
                                "工具(&T): 查找传感器… | 总线轮询… | 传感器调试…",
                                "帮助(&H): 语言 / Language | 关于(&A)" }));
}

using Action = std::function<void(const ConsoleUi &)>;
Q_DECLARE_METATYPE(Action)

void tst_MainWindow::statusTellsTheOutcome_data()
{
    QTest::addColumn<Action>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("pattern");

    const Action once = [](const ConsoleUi &w) { w.comDoOnce->click(); };
    const Action write = [](const ConsoleUi &w) {
        w.txtsetValue[1]->setText("2");
        w.cmdSet[1]->click();
    };
    QTest::newRow("answered") << once << QByteArray::fromHex("01030601F4092917704D31") << "^正常 \\d+ ms$";
    QTest::newRow("write confirmed") << write << QByteArray::fromHex("01060A0500021BD2") << "^已确认 \\d+ ms$";
    QTest::newRow("illegal function") << once << QByteArray::fromHex("01830180F0") << "^异常码 01 非法功能$";
    QTest::newRow("illegal address") << once << QByteArray::fromHex("018302C0F1") << "^异常码 02 非法数据地址$";
    QTest::newRow("illegal value") << write << QByteArray::fromHex("0186030261") << "^异常码 03 非法数据值$";
    QTest::newRow("device failure") << once << QByteArray::fromHex("01830440F3") << "^异常码 04 从站设备故障$";
    QTest::newRow("other code") << once << QByteArray::fromHex("01830B00F7") << "^异常码 0B 未知$";
    QTest::newRow("wrong CRC") << once << QByteArray::fromHex("01030601F4092917704D32") << "^校验错误$";
    // Set aside and waited past: the status bar names the station whose frame came instead.
    QTest::newRow("only another station's frame") << once << QByteArray::fromHex("02030601F40929177059C1") << "^无应答（只收到站号 2 的帧：可能是上一请求的迟到应答，或该地址上有第二台设备）$";
    QTest::newRow("another function's reply") << once << QByteArray::fromHex("01060A042710D1EF") << "^无应答（只收到站号 1 的帧";
    QTest::newRow("silence") << once << QByteArray() << "^无应答$";
    QTest::newRow("broadcast") << Action([](const ConsoleUi &w) {
        w.txtStationID->setText("0");
        w.cmdSet[1]->click();
    }) << QByteArray() << "^已广播$";
}

void tst_MainWindow::statusTellsTheOutcome()
{
    QFETCH(Action, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, pattern);

    ShellFixture f("[exchange]\nresponseTimeoutMs=100\n");
    request(ConsoleUi(f.shell->console()));
    if (!reply.isEmpty())
        QVERIFY(f.comm.answer(reply));
    QTRY_VERIFY2(QRegularExpression(pattern).match(f.status("lastOutcome")).hasMatch(), qPrintable(f.status("lastOutcome")));
}

void tst_MainWindow::tallyCountsAndRestartsWithTheLoop()
{
    ShellFixture f("[exchange]\nresponseTimeoutMs=100\n");
    const ConsoleUi w(f.shell->console());
    w.comDoOnce->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    w.comDoOnce->click();
    QTRY_COMPARE(f.comm.written.size(), 2);
    f.comm.receive(QByteArray::fromHex("018302C0F1"));
    QTRY_COMPARE(f.status("tally"), QStringLiteral("正常 1 · 无应答 0 · 校验错误 0 · 异常 1"));
    // Ended right after the first, while the bar was last refreshed a moment ago: it still shows.
    QTRY_COMPARE(f.status("lastOutcome"), QStringLiteral("异常码 02 非法数据地址"));
    w.comDoOnce->click();
    QTRY_COMPARE(f.status("tally"), QStringLiteral("正常 1 · 无应答 1 · 校验错误 0 · 异常 1"));

    w.txtTimerSet->setText("60000");
    w.cmdOneM->click();
    QCOMPARE(f.status("tally"), QStringLiteral("正常 0 · 无应答 0 · 校验错误 0 · 异常 0"));
    w.cmdStopOnce->click();
}

// While armed for the sensor's uploads the status bar says so and counts the frames; 停止 disarms
// it, and frames after that are bytes nobody asked for, not readings.
void tst_MainWindow::listeningIsShownUntilStopped()
{
    ShellFixture f;
    const ConsoleUi w(f.shell->console());
    const auto *label = f.shell->findChild<QLabel *>("uploadLabel");
    QVERIFY(label->isHidden());
    w.Command1->click();
    QVERIFY(f.shell->master().isListening());
    QCOMPARE(f.status("uploadLabel"), QStringLiteral("主动上传：监听中（0 帧）"));
    QVERIFY(!label->isHidden());
    f.comm.receive(QByteArray::fromHex("01030601F4092917704D31"));
    f.comm.receive(QByteArray::fromHex("01030601F50929177070F1"));
    QTRY_COMPARE(f.status("uploadLabel"), QStringLiteral("主动上传：监听中（2 帧）"));
    QCOMPARE(w.txtValue[0]->text(), QStringLiteral("501"));

    w.cmdStopOnce->click();
    QVERIFY(!f.shell->master().isListening());
    QVERIFY(label->isHidden());
    f.comm.receive(QByteArray::fromHex("01030601F60929177034F1"));
    QCOMPARE(w.txtValue[0]->text(), QStringLiteral("501"));
}

// A request in the moment between the device vanishing and the notice of it: the box that says so
// must not hold the window up any more than the one shown once the port is being tried again.
void tst_MainWindow::requestRightAfterTheLossWaitsForNobody()
{
    ShellFixture f;
    const ConsoleUi w(f.shell->console());
    f.comm.lose();
    w.comDoOnce->click();
    QCOMPARE(f.seam.texts(), QStringList{ QString::fromUtf8("打开串口出错，请确定串口是否已被占用") });
    QVERIFY(!f.seam.boxes.first().waits);
    QTRY_VERIFY(f.shell->master().isReconnecting());
    w.comDoOnce->click();
    QCOMPARE(f.seam.boxes.size(), 1);
}

void tst_MainWindow::responseTimeoutFromTheIniFile()
{
    ShellFixture f("[exchange]\nresponseTimeoutMs=100\n");
    QCOMPARE(f.shell->console().responseTimeout(), 100);
    ShellFixture unsaved;
    QCOMPARE(unsaved.shell->console().responseTimeout(), 1000);
    ShellFixture outOfRange("[exchange]\nresponseTimeoutMs=5\n");
    QCOMPARE(outOfRange.shell->console().responseTimeout(), 1000);
}

// 通讯 -> RS-485 方向控制: the choice luxtool.ini holds is the port's from the start, and each
// entry chosen is the port's and luxtool.ini's at once, said in the status bar.
void tst_MainWindow::directionControlKeptInTheIniFile()
{
    using Rts = DirectionControl::Rts;
    using Dtr = DirectionControl::Dtr;
    ShellFixture f("[line]\nrts=toggle\n");
    QCOMPARE(f.comm.directionControl(), (DirectionControl{ Rts::Toggle, Dtr::Driver }));
    auto *menu = f.shell->findChild<QMenu *>("directionMenu");
    QVERIFY(menu);
    QStringList entries;
    QStringList checked;
    for (QAction *entry : menu->actions()) {
        entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
        if (entry->isChecked())
            checked << entry->objectName();
    }
    QCOMPARE(entries, (QStringList{ "RTS 由驱动决定", "RTS 发送时有效（RS-485 收发切换）", "RTS 开", "RTS 关", "-",
                                    "DTR 由驱动决定", "DTR 开", "DTR 关" }));
    QCOMPARE(checked, (QStringList{ "rts_toggle", "dtr_driver" }));

    menu->findChild<QAction *>("dtr_off")->trigger();
    QCOMPARE(f.comm.directionControl(), (DirectionControl{ Rts::Toggle, Dtr::Off }));
    QCOMPARE(readDirectionControl(f.dir.path()), (DirectionControl{ Rts::Toggle, Dtr::Off }));
    QCOMPARE(f.status("lastOutcome"), QStringLiteral("RTS 发送时有效，DTR 关；下次打开端口时生效"));
    QVERIFY(menu->findChild<QAction *>("dtr_off")->isChecked());
    QVERIFY(!menu->findChild<QAction *>("dtr_driver")->isChecked());

    menu->findChild<QAction *>("rts_driver")->trigger();
    menu->findChild<QAction *>("dtr_driver")->trigger();
    QCOMPARE(f.comm.directionControl(), DirectionControl{});
    QSettings ini(QDir(f.dir.path()).filePath("luxtool.ini"), QSettings::IniFormat);
    QVERIFY(!ini.childGroups().contains("line"));
    // comm.set keeps its one line: nothing of the choice goes there.
    QVERIFY(!QFile::exists(QDir(f.dir.path()).filePath("comm.set")));
}

void tst_MainWindow::responseTimeoutSavedBesideCommSet()
{
    QByteArray commSet;
    {
        ShellFixture f;
        f.shell->console().savePortSettings();
        QFile saved(QDir(f.dir.path()).filePath("comm.set"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        commSet = saved.readAll();
        f.shell->setResponseTimeout(2500);
        QCOMPARE(f.shell->console().responseTimeout(), 2500);
        QCOMPARE(readResponseTimeout(f.dir.path(), 0), 2500);
        QFile again(QDir(f.dir.path()).filePath("comm.set"));
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), commSet); // its format is for other programs too: untouched
    }
    QCOMPARE(commSet, QByteArray("1,9600\r\n"));
}

void tst_MainWindow::firstStartHint_data()
{
    QTest::addColumn<QString>("present"); // what the settings directory holds besides luxtool.ini
    QTest::addColumn<bool>("hinted");
    QTest::newRow("nothing: a first start") << "" << true;
    QTest::newRow("comm.set saved") << "comm.set" << false;
    QTest::newRow("a COM1 link, the simulator's") << "COM1" << false;
    QTest::newRow("a link of another port") << "COM2" << true;
}

// Without comm.set the status bar says where it was looked for and how to start the simulator,
// until the first exchange ends and tells its outcome there.
void tst_MainWindow::firstStartHint()
{
    QFETCH(QString, present);
    QFETCH(bool, hinted);
    ShellFixture f;
    if (present == "comm.set")
        writeCommSet(f.dir.path(), "1,9600\r\n");
    else if (!present.isEmpty())
        QVERIFY(QFile::link("/dev/null", f.dir.filePath(present)));

    f.shell->hintAtFirstStart("/opt/lux/luxsim --dir /tmp/d");
    const QString hint = QStringLiteral("未找到 comm.set：演示请运行 ./run，或 通讯 → 串口映射…");
    const QString detail = QStringLiteral("查找位置：%1\n无传感器时可运行 /opt/lux/luxsim --dir /tmp/d（它在 COM1 上模拟传感器）")
                               .arg(f.dir.path());
    QCOMPARE(f.status("lastOutcome"), hinted ? hint : QString());
    if (!hinted)
        return;
    auto *shown = f.shell->findChild<ElidedLabel *>("lastOutcome");
    QCOMPARE(shown->toolTip(), hint + "\n" + detail);
    const MessageHistory &history = f.shell->messageHistory();
    QCOMPARE(history.index(history.rowCount() - 1, MessageHistory::TextColumn).data().toString(),
             hint + "；" + QString(detail).replace('\n', "；"));
    // Beside a long port failure, in a window no wider than its client area: the hint keeps the
    // room it needs (up to 500 px) and the failure is cut short.
    f.comm.unavailablePorts.insert(1);
    f.comm.refusal = QStringLiteral("COM1 打不开：无权读写 /dev/ttyS0（属组 dialout）。修复：sudo usermod -aG dialout $USER，然后重新登录");
    f.shell->console().choosePort();
    f.shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.shell.get()));
    QTRY_VERIFY(f.shell->findChild<QLabel *>("portFailure")->isVisible());
    QCOMPARE(f.shell->width(), 834);
    QVERIFY2(shown->width() >= std::min(shown->fontMetrics().horizontalAdvance(hint), 500),
             qPrintable(QString::number(shown->width())));
    QCOMPARE(shown->shownText(), hint); // read whole, beside the failure
    f.comm.unavailablePorts.clear();
    f.shell->console().choosePort();

    ConsoleUi(f.shell->console()).comDoOnce->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    QTRY_VERIFY2(f.status("lastOutcome").startsWith("正常 "), qPrintable(f.status("lastOutcome")));
    QCOMPARE(f.shell->findChild<QLabel *>("lastOutcome")->toolTip(), QString());
}

// A message wider than the bar shows what fits with an ellipsis, whole in its tooltip and under
// 消息; one that fits has no tooltip to hover for.
void tst_MainWindow::longMessageFitsAndStays()
{
    ShellFixture f;
    f.shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.shell.get()));
    auto *shown = f.shell->findChild<ElidedLabel *>("lastOutcome");
    const QString long_ = QStringLiteral("COM3 打不开：链接 COM3 指向的 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K1234-if00-port0 不存在；插上适配器，或在 通讯 → 串口映射… 中另选适配器");
    f.shell->say(long_);
    QTRY_VERIFY(shown->shownText() != long_);
    QVERIFY2(shown->shownText().endsWith(QChar(0x2026)), qPrintable(shown->shownText()));
    QVERIFY(long_.startsWith(shown->shownText().chopped(1)));
    QCOMPARE(shown->toolTip(), long_);
    QCOMPARE(f.shell->width(), 834); // the window did not grow for it

    f.shell->say(QStringLiteral("间隔短于应答时间：每个请求都等到上一个结束"));
    QCOMPARE(shown->shownText(), QStringLiteral("间隔短于应答时间：每个请求都等到上一个结束"));
    QCOMPARE(shown->toolTip(), QString());

    f.shell->findChild<QToolButton *>("messagesButton")->click();
    auto *window = f.shell->findChild<QWidget *>("messageHistory");
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    const QAbstractItemModel *model = window->findChild<QTableView *>("messageTable")->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(0, MessageHistory::TextColumn).data().toString(), long_);
    QCOMPARE(model->index(1, MessageHistory::TextColumn).data().toString(), QStringLiteral("间隔短于应答时间：每个请求都等到上一个结束"));
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(model->index(1, MessageHistory::TimeColumn).data().toString()).hasMatch());

    // A port failure is a message too; an exchange's outcome is not (the traffic log keeps those).
    f.comm.unavailablePorts.insert(1);
    f.comm.refusal = QStringLiteral("COM1 打不开：没有设备 /dev/ttyS0");
    f.shell->console().choosePort();
    QTRY_COMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(2, MessageHistory::TextColumn).data().toString(), QStringLiteral("COM1 打不开：没有设备 /dev/ttyS0"));
    f.comm.unavailablePorts.clear();
    f.shell->console().choosePort();
    ConsoleUi(f.shell->console()).comDoOnce->click();
    QVERIFY(f.comm.answer(QByteArray::fromHex("01030601F4092917704D31")));
    QTRY_VERIFY(f.status("lastOutcome").startsWith("正常 "));
    QCOMPARE(model->rowCount(), 3);
}

void tst_MainWindow::historyKeepsTheLastHundred()
{
    MessageHistory history;
    const QDateTime start(QDate(2026, 12, 15), QTime(14, 7, 9, 42));
    for (int i = 1; i <= 101; ++i)
        history.add(QStringLiteral("消息 %1").arg(i), start.addSecs(i));
    QCOMPARE(history.rowCount(), 100);
    QCOMPARE(history.index(0, MessageHistory::TextColumn).data().toString(), QStringLiteral("消息 2"));
    QCOMPARE(history.index(0, MessageHistory::TimeColumn).data().toString(), QStringLiteral("14:07:11"));
    QCOMPARE(history.index(99, MessageHistory::TextColumn).data().toString(), QStringLiteral("消息 101"));
    QCOMPARE(history.index(99, MessageHistory::TimeColumn).data(Qt::ToolTipRole).toString(), QStringLiteral("2026-12-15 14:08:50.042"));

    history.add(QStringLiteral("消息 101"), start.addSecs(200)); // said again at once: kept once
    history.add(QString(), start.addSecs(201));                 // nothing said
    QCOMPARE(history.rowCount(), 100);
    QCOMPARE(history.index(99, MessageHistory::TimeColumn).data().toString(), QStringLiteral("14:08:50"));
    history.add(QStringLiteral("消息 100"), start.addSecs(202)); // again after another: a new line
    QCOMPARE(history.index(99, MessageHistory::TextColumn).data().toString(), QStringLiteral("消息 100"));
    QCOMPARE(history.index(0, MessageHistory::TextColumn).data().toString(), QStringLiteral("消息 3"));
}

void tst_MainWindow::quietUploadExplained_data()
{
    QTest::addColumn<Action>("before");    // what the window asked the sensor before listening
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("quietMs");
    QTest::newRow("interval never asked") << Action() << QByteArray() << 10000;
    QTest::newRow("interval read: 3 s") << Action([](const ConsoleUi &w) { w.cmdREAD[2]->click(); })
                                        << QByteArray::fromHex("0103020003F845") << 6000;
    QTest::newRow("interval written: 1 s") << Action([](const ConsoleUi &w) {
        w.txtsetValue[2]->setText("1");
        w.cmdSet[2]->click();
    }) << QByteArray::fromHex("01060A060001ABD3") << 2000;
    QTest::newRow("interval read, refused") << Action([](const ConsoleUi &w) { w.cmdREAD[2]->click(); })
                                            << QByteArray::fromHex("01830180F0") << 10000;
}

// Listening to a sensor in query mode hears nothing: after two upload intervals without a frame
// the status bar says what is likely wrong and how to mend it.
void tst_MainWindow::quietUploadExplained()
{
    QFETCH(Action, before);
    QFETCH(QByteArray, reply);
    QFETCH(int, quietMs);
    ShellFixture f;
    const ConsoleUi w(f.shell->console());
    if (before) {
        before(w);
        QVERIFY(f.comm.answer(reply));
        QTRY_VERIFY(!f.status("lastOutcome").isEmpty());
    }
    auto *quiet = f.shell->findChild<QTimer *>("uploadQuiet");
    w.Command1->click();
    QVERIFY(quiet->isActive());
    QCOMPARE(quiet->interval(), quietMs);
    const QString hint = QStringLiteral("主动上传：%1 秒未收到帧，传感器可能处于查询方式：把参数“通讯方式”设为 2 并点“设置”").arg(quietMs / 1000);
    if (quietMs == 2000) {
        // A frame in time starts the wait again; then silence, and the hint comes.
        f.comm.receive(QByteArray::fromHex("01030601F4092917704D31"));
        QTRY_COMPARE(f.status("uploadLabel"), QStringLiteral("主动上传：监听中（1 帧）"));
        QVERIFY(quiet->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(f.status("lastOutcome"), hint, 10000);
        QCOMPARE(f.shell->messageHistory().index(f.shell->messageHistory().rowCount() - 1, MessageHistory::TextColumn).data().toString(), hint);
    }
    w.cmdStopOnce->click();
    QVERIFY(!quiet->isActive());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
