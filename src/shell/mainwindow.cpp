#include "mainwindow.h"

#include "buspollwindow.h"
#include "commissioningwindow.h"
#include "csvfilechoice.h"
#include "console/frmmain.h"
#include "language.h"
#include "master/modbusmaster.h"
#include "porttools.h"
#include "records/recordsfeed.h"
#include "recordsmenu.h"
#include "recordsviews.h"
#include "serial/portnames.h"
#include "serial/reachableports.h"
#include "serial/commcontrol.h"
#include "serial/linecontrol.h"
#include "serial/settingsfile.h"
#include "serial/settingsfiles.h"
#include "serial/toolsettings.h"
#include "statusmessages.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolButton>
#include <QTime>
#include <QTimer>

#include <algorithm>

namespace {

// Each new text lays the status bar out, repaints it and is announced to assistive technology: the
// first outcome after a pause shows at once, later ones at most this often, and the last one always.
constexpr int kStatusRefreshMs = 250;
// How often a lost port is tried again.
constexpr int kReconnectMs = 1000;
// At most what the status bar of the window's fixed width has beside the tally.
constexpr int kHintWidth = 500;
// Listening this long without a frame, while the upload interval was never read nor written.
constexpr int kUploadQuietMs = 10000;
// The upload interval parameter: read at register 6, written at 0A06; it counts seconds.
constexpr quint16 kIntervalRead = 0x0006;
constexpr quint16 kIntervalWrite = 0x0A06;

QLabel *statusLabel(QLabel *label, const char *name)
{
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

MainWindow::MainWindow(CommControl &comm, const QString &settingsDir, MessageSeam *messages, ShellSeams seams)
    : m_settingsDir(settingsDir)
{
    setObjectName(QStringLiteral("mainWindow"));
    if (!messages) {
        m_ownMessages = std::make_unique<ModalMessageSeam>(this);
        messages = m_ownMessages.get();
    }
    m_messages = messages;
    m_master = new lux::ModbusMaster(comm, this);
    m_console = new frmMain(comm, *m_master, settingsDir, messages, this);
    // The frame takes over the window's title, icon and buttons: minimize, no maximize.
    setWindowTitle(m_console->windowTitle());
    setWindowIcon(m_console->windowIcon());
    setWindowFlags(m_console->windowFlags());
    const QSize client = m_console->size();
    m_console->setWindowFlags(Qt::Widget);
    setCentralWidget(m_console);
    m_console->setMinimumSize(client);
    m_master->setResponseTimeout(readResponseTimeout(settingsDir, lux::ModbusMaster::kDefaultResponseTimeout));
    m_master->setEchoCancel(readAdapterEcho(settingsDir));
    // A port that goes away (an adapter pulled for a moment) is opened again by itself.
    m_master->setReconnectInterval(kReconnectMs);
    connect(m_master, &lux::ModbusMaster::lineRestored, m_console, &frmMain::lineRestored);
    // The route that opens the port chooses the framing with the line.
    const auto frameForPort = [this, &comm] {
        m_master->setFraming(comm.isModbusTcp() ? lux::Framing::Mbap : lux::Framing::Rtu);
    };
    frameForPort();
    connect(&comm, &CommControl::lineChosen, m_master, frameForPort);

    if (!seams.listDevices)
        seams.listDevices = [] { return presentSerialDevices(); };
    if (!seams.scanPorts) {
        seams.scanPorts = [this, listDevices = seams.listDevices] {
            return reachablePorts(m_settingsDir, listDevices(), m_console->portListSize());
        };
    }
    if (!seams.scanFacility)
        seams.scanFacility = [settingsDir] { return std::make_unique<CommControl>(settingsDir); };

    m_portTools = new PortTools(*m_console, settingsDir, seams.listDevices, *this);
    m_records = new RecordsFeed(this);
    // The trend tells the sensors of two ports apart: each open names the port read from then on.
    const auto recordPort = [this, &comm] { m_records->setPort(portName(comm.commPort())); };
    recordPort();
    connect(&comm, &CommControl::openAttempted, m_records, recordPort);
    m_recordsMenu = new RecordsMenu(this);
    if (seams.documentsFolder.isEmpty())
        seams.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    m_recordsViews = new RecordsViews(*m_records, std::move(seams.recordsDialogs),
                                      CsvFileChoice(settingsDir, seams.documentsFolder), *this);
    m_sensorScan = new SensorScanTool(*m_console, std::move(seams.scanPorts), std::move(seams.scanFacility), *this);
    m_language = new LanguageChoice(settingsDir, *m_messages, this);
    m_busPoll = new BusPollTool(*m_master, *this);
    m_comm = &comm;
    m_documentsFolder = seams.documentsFolder;
    m_commissioningFile = std::move(seams.commissioningFile);
    m_commissioningAction = new QAction(tr("传感器调试…"), this);
    m_commissioningAction->setObjectName(QStringLiteral("commissioningAction"));
    connect(m_commissioningAction, &QAction::triggered, this, &MainWindow::showCommissioning);
    connect(m_sensorScan, &SensorScanTool::busPollChosen, m_busPoll, &BusPollTool::addStations);

    buildMenus();
    buildStatusBar(comm);
    connectRecords();

    // Below the fixed client area the status bar, above it the menus: the window grows by both.
    resize(client.width(), client.height() + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

// The record windows go before the records they show.
MainWindow::~MainWindow()
{
    delete m_recordsViews;
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    const auto addMenu = [bar](const QString &title, const char *name) {
        QMenu *menu = bar->addMenu(title);
        menu->setObjectName(QLatin1String(name));
        return menu;
    };

    QMenu *file = addMenu(tr("文件(&F)"), "fileMenu");
    file->addAction(tr("退出(&X)"), QKeySequence::Quit, this, &QWidget::close);

    QMenu *communication = addMenu(tr("通讯(&C)"), "communicationMenu");
    communication->addAction(tr("应答超时…"), this, &MainWindow::askResponseTimeout);
    communication->addAction(m_portTools->mappingAction());
    m_echoAction = communication->addAction(tr("适配器回显"));
    m_echoAction->setObjectName(QStringLiteral("adapterEchoAction"));
    m_echoAction->setCheckable(true);
    m_echoAction->setChecked(m_master->echoCancel());
    m_echoAction->setToolTip(tr("适配器把自己发送的字节也收回来（常见于 RS-485 适配器）：打开后先去掉请求的回显，再判断应答"));
    connect(m_echoAction, &QAction::toggled, this, [this](bool on) {
        m_master->setEchoCancel(on);
        if (!writeAdapterEcho(m_settingsDir, on))
            say(tr("适配器回显设置未能保存"));
    });

    buildDirectionMenu(communication);

    QMenu *records = addMenu(tr("记录(&R)"), "recordsMenu");
    records->addActions(m_recordsMenu->entries());

    QMenu *tools = addMenu(tr("工具(&T)"), "toolsMenu");
    tools->addAction(m_sensorScan->action());
    tools->addAction(m_busPoll->action());
    tools->addAction(m_commissioningAction);

    QMenu *help = addMenu(tr("帮助(&H)"), "helpMenu");
    QMenu *languages = help->addMenu(LanguageChoice::menuTitle());
    languages->setObjectName(QStringLiteral("languageMenu"));
    languages->addActions(m_language->entries());
    help->addAction(tr("关于(&A)"), this, &MainWindow::showAbout);
}

void MainWindow::buildDirectionMenu(QMenu *communication)
{
    m_comm->setDirectionControl(readDirectionControl(m_settingsDir));
    QMenu *direction = communication->addMenu(tr("RS-485 方向控制"));
    direction->setObjectName(QStringLiteral("directionMenu"));
    direction->setToolTip(tr("没有自动收发切换的 RS-485 转换器靠 RTS 打开发送；下次打开端口时生效"));
    direction->setToolTipsVisible(true);
    const auto choose = [this](auto change) {
        DirectionControl control = m_comm->directionControl();
        change(control);
        m_comm->setDirectionControl(control);
        if (writeDirectionControl(m_settingsDir, control))
            say(tr("%1；下次打开端口时生效").arg(describeDirectionControl(control)));
        else
            say(tr("RS-485 方向控制设置未能保存"));
    };
    using Rts = DirectionControl::Rts;
    using Dtr = DirectionControl::Dtr;
    auto *rtsGroup = new QActionGroup(direction);
    const std::pair<Rts, QString> rtsChoices[] = {
        { Rts::Driver, tr("RTS 由驱动决定") },
        { Rts::Toggle, tr("RTS 发送时有效（RS-485 收发切换）") },
        { Rts::On, tr("RTS 开") },
        { Rts::Off, tr("RTS 关") },
    };
    for (const auto &[rts, text] : rtsChoices) {
        QAction *action = direction->addAction(text);
        action->setObjectName(QStringLiteral("rts_") + rtsWord(rts));
        action->setCheckable(true);
        action->setChecked(m_comm->directionControl().rts == rts);
        rtsGroup->addAction(action);
        connect(action, &QAction::triggered, this, [choose, rts = rts] { choose([rts](DirectionControl &c) { c.rts = rts; }); });
    }
    direction->addSeparator();
    auto *dtrGroup = new QActionGroup(direction);
    const std::pair<Dtr, QString> dtrChoices[] = {
        { Dtr::Driver, tr("DTR 由驱动决定") },
        { Dtr::On, tr("DTR 开") },
        { Dtr::Off, tr("DTR 关") },
    };
    for (const auto &[dtr, text] : dtrChoices) {
        QAction *action = direction->addAction(text);
        action->setObjectName(QStringLiteral("dtr_") + dtrWord(dtr));
        action->setCheckable(true);
        action->setChecked(m_comm->directionControl().dtr == dtr);
        dtrGroup->addAction(action);
        connect(action, &QAction::triggered, this, [choose, dtr = dtr] { choose([dtr](DirectionControl &c) { c.dtr = dtr; }); });
    }
}

void MainWindow::buildStatusBar(CommControl &comm)
{
    m_history = new MessageHistory(this);
    m_lastOutcome = new ElidedLabel(this);
    m_lastOutcome->setObjectName(QStringLiteral("lastOutcome"));
    // A long text is cut at the bar's end (whole in its tooltip) rather than widen the window.
    m_lastOutcome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_tallyLabel = statusLabel(new QLabel(m_tally.text(), this), "tally");
    // Why the port did not open, until an open succeeds. A label rather than a status message:
    // hovering a menu entry clears messages.
    m_portFailure = new ElidedLabel(this);
    m_portFailure->setObjectName(QStringLiteral("portFailure"));
    // Dark red on its own light ground, whatever the desktop's theme gives the bar.
    QPalette palette = m_portFailure->palette();
    palette.setColor(QPalette::WindowText, QColor(176, 0, 0));
    palette.setColor(QPalette::Window, QColor(255, 235, 235));
    m_portFailure->setPalette(palette);
    m_portFailure->setAutoFillBackground(true);
    m_recordingLabel = statusLabel(new QLabel(this), "recordingLabel");
    m_uploadLabel = statusLabel(new QLabel(this), "uploadLabel");
    m_uploadLabel->hide();

    QStatusBar *bar = statusBar();
    bar->addWidget(m_lastOutcome, 1);
    bar->addPermanentWidget(m_tallyLabel);
    bar->addWidget(m_portFailure, 3);
    // A settings file that is there but was not read (a link, a FIFO, a directory, too large),
    // said once at the start, beside the outcome.
    const QStringList notes = settingsFileNotes(m_settingsDir);
    if (!notes.isEmpty()) {
        auto *note = new ElidedLabel(notes.join(QStringLiteral("；")), this);
        note->setObjectName(QStringLiteral("settingsNote"));
        note->setToolTip(notes.join(QLatin1Char('\n')));
        bar->addWidget(note, 2);
        for (const QString &each : notes)
            m_history->add(each);
    }
    bar->addPermanentWidget(m_uploadLabel);
    bar->addPermanentWidget(m_recordingLabel);
    // What the bar said before, with times: the last messages, whole.
    auto *messages = new QToolButton(this);
    messages->setObjectName(QStringLiteral("messagesButton"));
    messages->setText(tr("消息"));
    messages->setToolTip(tr("状态栏最近 %1 条消息及其时间").arg(MessageHistory::Capacity));
    messages->setAutoRaise(true);
    connect(messages, &QToolButton::clicked, this, &MainWindow::showMessageHistory);
    bar->addPermanentWidget(messages);
    // Listening to a sensor in query mode hears nothing, ever: after two upload intervals
    // without a frame the bar says so and how to switch the mode.
    m_uploadQuiet = new QTimer(this);
    m_uploadQuiet->setObjectName(QStringLiteral("uploadQuiet"));
    m_uploadQuiet->setSingleShot(true);
    connect(m_uploadQuiet, &QTimer::timeout, this, [this] {
        say(tr("主动上传：%1 秒未收到帧，传感器可能处于查询方式：把参数“通讯方式”设为 2 并点“设置”")
                .arg(m_uploadQuiet->interval() / 1000));
    });
    connect(m_master, &lux::ModbusMaster::listeningChanged, this, [this](bool on) {
        m_uploads = 0;
        m_uploadLabel->setText(tr("主动上传：监听中（%1 帧）").arg(0));
        m_uploadLabel->setVisible(on);
        if (on) {
            m_uploadQuiet->setInterval(m_uploadIntervalSeconds > 0 ? 2 * 1000 * m_uploadIntervalSeconds : kUploadQuietMs);
            m_uploadQuiet->start();
        } else {
            m_uploadQuiet->stop();
        }
    });

    const auto showPortFailure = [this](const QString &reason) {
        const QString text = m_master->isReconnecting() && !reason.isEmpty() ? tr("串口已断开，正在重试…（%1）").arg(reason) : reason;
        m_portFailure->setMessage(text);
        m_portFailure->setVisible(!text.isEmpty());
        m_history->add(text);
    };
    showPortFailure(comm.openFailure());
    connect(&comm, &CommControl::openAttempted, m_portFailure, showPortFailure);
    connect(m_master, &lux::ModbusMaster::lineLost, this, [this, &comm, showPortFailure] {
        // A dropped connection has said why; a vanished device is named.
        if (m_master->isReconnecting())
            showPortFailure(!comm.openFailure().isEmpty() ? comm.openFailure()
                                                          : portName(comm.commPort()) + QStringLiteral(" ") + routePort(comm.commPort(), m_settingsDir).named);
    });
    connect(m_master, &lux::ModbusMaster::lineRestored, this, [this, showPortFailure] {
        showPortFailure({});
        say(tr("已重新连接 %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    });

    m_statusHold = new QTimer(this);
    m_statusHold->setObjectName(QStringLiteral("statusHold"));
    m_statusHold->setSingleShot(true);
    m_statusHold->setInterval(kStatusRefreshMs);
    connect(m_statusHold, &QTimer::timeout, this, [this] {
        if (m_statusStale)
            refreshStatus();
    });
    connect(m_master, &lux::ModbusMaster::exchangeEnded, this, &MainWindow::showExchange);
    m_droppedNote = statusLabel(new QLabel(this), "droppedNote");
    m_droppedNote->hide();
    bar->addPermanentWidget(m_droppedNote);
    auto *droppedHold = new QTimer(this);
    droppedHold->setSingleShot(true);
    droppedHold->setInterval(3000);
    connect(droppedHold, &QTimer::timeout, m_droppedNote, &QLabel::hide);
    connect(m_master, &lux::ModbusMaster::bytesDropped, this, [this, droppedHold](qint64 bytes) {
        m_droppedNote->setText(tr("网关发送了 %1 字节未请求的数据，已丢弃").arg(bytes));
        m_droppedNote->show();
        droppedHold->start();
    });
    connect(m_master, &lux::ModbusMaster::listeningUnavailable, this, [this] {
        say(tr("Modbus TCP 网关只转发应答，收不到传感器主动上传的帧；要监听，请把此端口映射为 RTU over TCP"));
    });
    connect(m_console, &frmMain::loopOverrun, this, [this] {
        say(tr("间隔短于应答时间：每个请求都等到上一个结束"));
    });
    connect(m_console, &frmMain::loopStarted, this, [this] {
        m_tally = {};
        m_tallyLabel->setText(m_tally.text());
    });
}

void MainWindow::connectRecords()
{
    // The feed keeps what the master publishes.
    connect(m_master, &lux::ModbusMaster::exchangeStarted, m_records, &RecordsFeed::started);
    connect(m_master, &lux::ModbusMaster::exchangeEnded, m_records, &RecordsFeed::record);

    connect(m_recordsMenu->trafficLog(), &QAction::triggered, m_recordsViews, &RecordsViews::showTrafficLog);
    connect(m_recordsMenu->startRecording(), &QAction::triggered, m_recordsViews, &RecordsViews::startRecording);
    connect(m_recordsMenu->stopRecording(), &QAction::triggered, m_recordsViews, &RecordsViews::stopRecording);
    connect(m_recordsMenu->trend(), &QAction::triggered, m_recordsViews, &RecordsViews::showTrend);

    const CsvRecorder &recorder = m_records->recorder();
    connect(&recorder, &CsvRecorder::started, m_recordsMenu, [this] { m_recordsMenu->showRecording(true); });
    connect(&recorder, &CsvRecorder::stopped, m_recordsMenu, [this] { m_recordsMenu->showRecording(false); });
    // The traffic file is written with no window open: what happens to it is said here.
    m_recordsNote = statusLabel(new ElidedLabel(this), "recordsNote");
    m_recordsNote->hide();
    statusBar()->addWidget(m_recordsNote, 2);
    const auto showRecordsNote = [this](const QString &text) {
        m_recordsNote->setText(text);
        m_recordsNote->setToolTip(text);
        m_recordsNote->setVisible(!text.isEmpty());
    };
    TrafficFile &trafficFile = m_records->trafficFile();
    connect(&trafficFile, &TrafficFile::notice, m_recordsNote, showRecordsNote);
    connect(&trafficFile, &TrafficFile::started, m_recordsNote, [showRecordsNote] { showRecordsNote({}); });
    connect(&trafficFile, &TrafficFile::stopped, m_recordsNote, [showRecordsNote](const QString &failure) {
        showRecordsNote(failure.isEmpty() ? QString() : tr("通讯记录文件已停止：%1").arg(failure));
    });
    connect(m_recordsViews, &RecordsViews::recordingStatus, m_recordingLabel,
            [this](const QString &text, const QString &file) {
                m_recordingLabel->setText(text);
                m_recordingLabel->setToolTip(file);
                // How a recording ended or failed; not each row's count.
                if (!m_records->recorder().isRecording())
                    m_history->add(text);
            });
}

CommissioningWindow *MainWindow::showCommissioning()
{
    if (!m_commissioning) {
        CommissioningWindow::Seams seams;
        seams.chooseFile = m_commissioningFile;
        seams.portName = [this] { return portName(m_comm->commPort()); };
        // The record is kept beside the recordings.
        seams.folder = CsvFileChoice(m_settingsDir, m_documentsFolder).startFolder();
        m_commissioning = new CommissioningWindow(*m_master, std::move(seams), this);
    }
    m_commissioning->show();
    m_commissioning->raise();
    m_commissioning->activateWindow();
    return m_commissioning;
}

void MainWindow::hintAtFirstStart(const QString &simulatorCommand)
{
    if (QFileInfo::exists(QDir(m_settingsDir).filePath(QLatin1String(kSettingsFileName)))
        || routePort(1, m_settingsDir).via == PortRoute::Via::Entry)
        return;
    const QString hint = tr("未找到 comm.set：演示请运行 ./run，或 通讯 → 串口映射…");
    const QString detail = tr("查找位置：%1\n无传感器时可运行 %2（它在 COM1 上模拟传感器）")
                               .arg(QDir::toNativeSeparators(m_settingsDir), simulatorCommand);
    m_lastOutcome->setMessage(hint, detail);
    m_history->add(hint + QStringLiteral("；") + QString(detail).replace(QLatin1Char('\n'), QStringLiteral("；")));
    // Room before a port failure beside it, which is cut short first; the tally keeps its own.
    m_lastOutcome->setMinimumWidth(std::min(m_lastOutcome->fontMetrics().horizontalAdvance(hint) + 4, kHintWidth));
}

void MainWindow::showExchange(const lux::Exchange &exchange)
{
    if (exchange.outcome == lux::Outcome::Unsolicited)
        return;
    if (exchange.kind == lux::RequestKind::Upload && m_master->isListening()) {
        m_uploadLabel->setText(tr("主动上传：监听中（%1 帧）").arg(++m_uploads));
        m_uploadQuiet->start();
    }
    noteUploadInterval(exchange);
    m_lastOutcome->setMinimumWidth(0);
    m_outcomeText = OutcomeText::describe(exchange);
    if (exchange.outcome == lux::Outcome::Unanswered && exchange.strayStation >= 0) {
        m_outcomeText += tr("（只收到站号 %1 的帧：可能是上一请求的迟到应答，或该地址上有第二台设备）").arg(exchange.strayStation);
        m_history->add(m_outcomeText);
    }
    if (!m_master->echoCancel() && exchange.framing == lux::Framing::Rtu
        && lux::looksEchoed(exchange.kind, exchange.request, exchange.reply)) {
        m_outcomeText += tr("（应答以请求本身开头：适配器可能回显发送的字节，请打开“通讯 → 适配器回显”）");
        m_history->add(m_outcomeText);
    }
    m_tally.count(exchange.outcome);
    if (m_statusHold->isActive())
        m_statusStale = true;
    else
        refreshStatus();
}

void MainWindow::noteUploadInterval(const lux::Exchange &exchange)
{
    if (exchange.outcome != lux::Outcome::Answered)
        return;
    // The register read back, or the value the write's echo confirms.
    const bool interval = (exchange.kind == lux::RequestKind::ParameterRead && exchange.startRegister == kIntervalRead)
        || (exchange.kind == lux::RequestKind::ParameterWrite && exchange.startRegister == kIntervalWrite);
    const int seconds = interval && !exchange.registers.isEmpty() ? exchange.registers.first() : 0;
    if (seconds > 0)
        m_uploadIntervalSeconds = seconds;
}

void MainWindow::refreshStatus()
{
    m_statusStale = false;
    m_lastOutcome->setMessage(m_outcomeText);
    m_tallyLabel->setText(m_tally.text());
    m_statusHold->start();
}

void MainWindow::say(const QString &message)
{
    m_lastOutcome->setMinimumWidth(0);
    m_outcomeText = message;
    m_history->add(message);
    refreshStatus();
}

void MainWindow::showMessageHistory()
{
    if (!m_historyWindow)
        m_historyWindow = new MessageHistoryWindow(*m_history, this);
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void MainWindow::setResponseTimeout(int milliseconds)
{
    m_master->setResponseTimeout(milliseconds);
    if (!writeResponseTimeout(m_settingsDir, milliseconds))
        say(tr("应答超时未能保存"));
}

void MainWindow::askResponseTimeout()
{
    bool ok = false;
    const int value = QInputDialog::getInt(this, tr("应答超时"), tr("等待应答的最长时间 (ms):"),
                                           m_master->responseTimeout(), kMinResponseTimeout,
                                           kMaxResponseTimeout, 100, &ok);
    if (ok)
        setResponseTimeout(value);
}

void MainWindow::showAbout()
{
    QMessageBox::about(this, tr("关于"),
                       tr("<p><b>luxtool %1</b></p>"
                          "<p>光照度传感器 Modbus RTU 调试工具</p>"
                          "<p>示例传感仪器有限公司 · www.example.com</p>"
                          "<p>本程序为自由软件，依照 GNU 通用公共许可证第 3 版或更高版本"
                          "（GPL-3.0-or-later）发布，不提供任何担保。</p>")
                           .arg(QCoreApplication::applicationVersion()));
}
