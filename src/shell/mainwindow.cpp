#include "mainwindow.h"

#include "recordsmenu.h"

#include "console/frmmain.h"
#include "master/modbusmaster.h"
#include "serial/commtransport.h"
#include "language.h"
#include "porttools.h"
#include "serial/portnames.h"
#include "serial/settingsfile.h"
#include "serial/toolsettings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace {
// A 50 ms loop ends twenty exchanges a second, more than anybody reads in a status bar, and each
// new text lays the bar out, repaints it and is announced to assistive technology. The first
// outcome after a pause shows at once, later ones at most this often, and the last one always.
constexpr int kStatusRefreshMs = 250;
// At most what the status bar of the window's fixed width has beside the tally.
constexpr int kHintWidth = 500;
} // namespace

MainWindow::MainWindow(CommControl &comm, const QString &settingsDir, MessageSeam *messages, QWidget *parent)
    : QMainWindow(parent), m_settingsDir(settingsDir)
{
    setObjectName(QStringLiteral("mainWindow"));
    if (!messages) {
        m_ownMessages = std::make_unique<ModalMessageSeam>(this);
        messages = m_ownMessages.get();
    }
    m_messages = messages;
    m_transport = new CommTransport(comm, this);
    m_master = new lux::ModbusMaster(*m_transport, this);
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

    QMenu *file = menuBar()->addMenu(tr("文件(&F)"));
    file->addAction(tr("退出(&X)"), QKeySequence::Quit, this, &QWidget::close);

    m_communicationMenu = menuBar()->addMenu(tr("通讯(&C)"));
    m_communicationMenu->addAction(tr("应答超时…"), this, &MainWindow::askResponseTimeout);

    m_helpMenu = menuBar()->addMenu(tr("帮助(&H)"));
    addLanguageMenu(m_helpMenu, settingsDir, *m_messages);
    m_helpMenu->addAction(tr("关于(&A)"), this, &MainWindow::showAbout);

    m_lastOutcome = new QLabel(this);
    m_lastOutcome->setObjectName(QStringLiteral("lastOutcome"));
    // A long text is cut at the bar's end (whole in its tooltip) rather than widen the window.
    m_lastOutcome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_tallyLabel = new QLabel(m_tally.text(), this);
    m_tallyLabel->setObjectName(QStringLiteral("tally"));
    statusBar()->addWidget(m_lastOutcome, 1);
    statusBar()->addPermanentWidget(m_tallyLabel);
    installPortTools(*this, m_communicationMenu, comm, settingsDir);

    m_statusHold = new QTimer(this);
    m_statusHold->setSingleShot(true);
    m_statusHold->setInterval(kStatusRefreshMs);
    connect(m_statusHold, &QTimer::timeout, this, [this] {
        if (m_statusStale)
            refreshStatus();
    });
    connect(m_master, &lux::ModbusMaster::exchangeEnded, this, &MainWindow::showExchange);
    connect(m_console, &frmMain::loopOverrun, this, [this] {
        m_outcomeText = tr("间隔短于应答时间：每个请求都等到上一个结束");
        refreshStatus();
    });
    connect(m_console, &frmMain::loopStarted, this, [this] {
        m_tally = {};
        m_tallyLabel->setText(m_tally.text());
    });
    RecordsMenu::install(*this);

    // Below the fixed client area the status bar, above it the menus: the window grows by both.
    resize(client.width(), client.height() + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
}

QMenu *MainWindow::addMenuBeforeHelp(const QString &title)
{
    auto *menu = new QMenu(title, this);
    menuBar()->insertMenu(m_helpMenu->menuAction(), menu);
    return menu;
}

void MainWindow::addStatusLabel(QLabel *label)
{
    statusBar()->addPermanentWidget(label);
}

void MainWindow::hintAtFirstStart(const QString &simulatorCommand)
{
    if (QFileInfo::exists(QDir(m_settingsDir).filePath(QLatin1String(kSettingsFileName)))
        || routePort(1, m_settingsDir).via == PortRoute::Via::Entry)
        return;
    const QString hint = tr("未找到 comm.set（查找位置：%1）。无传感器时先运行 %2（它在 COM1 上模拟传感器）")
                             .arg(QDir::toNativeSeparators(m_settingsDir), simulatorCommand);
    m_lastOutcome->setText(hint);
    m_lastOutcome->setToolTip(hint);
    // Room before a port failure beside it, which is cut short first; the tally keeps its own.
    m_lastOutcome->setMinimumWidth(std::min(m_lastOutcome->fontMetrics().horizontalAdvance(hint) + 4, kHintWidth));
}

void MainWindow::showExchange(const lux::Exchange &exchange)
{
    if (exchange.outcome == lux::Outcome::Unsolicited)
        return;
    m_lastOutcome->setToolTip({});
    m_lastOutcome->setMinimumWidth(0);
    m_outcomeText = OutcomeText::describe(exchange);
    m_tally.count(exchange.outcome);
    if (m_statusHold->isActive())
        m_statusStale = true;
    else
        refreshStatus();
}

void MainWindow::refreshStatus()
{
    m_statusStale = false;
    m_lastOutcome->setText(m_outcomeText);
    m_tallyLabel->setText(m_tally.text());
    m_statusHold->start();
}

void MainWindow::setResponseTimeout(int milliseconds)
{
    m_master->setResponseTimeout(milliseconds);
    if (!writeResponseTimeout(m_settingsDir, milliseconds))
        m_lastOutcome->setText(tr("应答超时未能保存"));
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
