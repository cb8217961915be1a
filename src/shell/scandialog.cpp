#include "scandialog.h"

#include "console/frmmain.h"
#include "scanresultsmodel.h"
#include "serial/portnames.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

ScanDialog::ScanDialog(PortLister listPorts, SensorScanner::FacilityFactory makeFacility, QWidget *parent)
    : QDialog(parent), m_listPorts(std::move(listPorts))
{
    setObjectName(QStringLiteral("scanDialog"));
    setWindowTitle(tr("查找传感器"));
    setModal(false);

    m_scanner = new SensorScanner(std::move(makeFacility), this);
    m_results = new ScanResultsModel(this);

    m_quickMode = new QRadioButton(tr("快速"), this);
    m_quickMode->setObjectName(QStringLiteral("quickMode"));
    m_quickMode->setToolTip(tr("每个串口、每个波特率发送一次读地址命令"));
    m_sweepMode = new QRadioButton(tr("地址扫描"), this);
    m_sweepMode->setObjectName(QStringLiteral("sweepMode"));
    m_sweepMode->setToolTip(tr("另外在每个波特率下逐一读取地址 1-35 的寄存器 0，较慢"));
    m_quickMode->setChecked(true);
    auto *modes = new QButtonGroup(this);
    modes->addButton(m_quickMode);
    modes->addButton(m_sweepMode);

    m_startButton = new QPushButton(tr("开始"), this);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_stopButton = new QPushButton(tr("停止"), this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_useButton = new QPushButton(tr("使用"), this);
    m_useButton->setObjectName(QStringLiteral("useButton"));
    m_busPollButton = new QPushButton(tr("全部加入总线轮询"), this);
    m_busPollButton->setObjectName(QStringLiteral("busPollButton"));
    m_busPollButton->setToolTip(tr("把找到的每个地址加入“工具 → 总线轮询”的站号并打开它"));
    m_busPollButton->setAutoDefault(false);
    m_startButton->setAutoDefault(false);
    m_stopButton->setAutoDefault(false);
    m_useButton->setAutoDefault(false);

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 1);
    m_progressBar->setValue(0);
    m_progressBar->setFormat(QString());
    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));

    m_resultsView = new QTableView(this);
    m_resultsView->setObjectName(QStringLiteral("resultsView"));
    m_resultsView->setModel(m_results);
    m_resultsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_resultsView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_resultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultsView->verticalHeader()->hide();
    m_resultsView->setWordWrap(false);
    // Measured again as rows come (a few dozen at most): the header's own sizing to contents
    // does not follow rows inserted into a table already shown.
    m_resultsView->horizontalHeader()->setStretchLastSection(true);
    m_resultsView->resizeColumnsToContents();
    connect(m_results, &QAbstractItemModel::rowsInserted, m_resultsView, &QTableView::resizeColumnsToContents);

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_quickMode);
    controls->addWidget(m_sweepMode);
    controls->addStretch();
    controls->addWidget(m_startButton);
    controls->addWidget(m_stopButton);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_statusLabel, 1);
    bottom->addWidget(m_busPollButton);
    bottom->addWidget(m_useButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_progressBar);
    layout->addWidget(m_resultsView, 1);
    layout->addLayout(bottom);
    resize(760, 360);

    connect(m_startButton, &QPushButton::clicked, this, &ScanDialog::startScan);
    connect(m_stopButton, &QPushButton::clicked, this, &ScanDialog::stopScan);
    connect(m_useButton, &QPushButton::clicked, this, &ScanDialog::useSelected);
    connect(m_busPollButton, &QPushButton::clicked, this, &ScanDialog::addAllToBusPoll);
    connect(m_resultsView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ScanDialog::updateButtons);

    connect(m_scanner, &SensorScanner::trying, this, &ScanDialog::onTrying);
    connect(m_scanner, &SensorScanner::progress, this, [this](int done, int total) {
        m_progressBar->setRange(0, std::max(total, 1));
        m_progressBar->setValue(done);
    });
    connect(m_scanner, &SensorScanner::found, m_results, &ScanResultsModel::addHit);
    connect(m_scanner, &SensorScanner::skipped, m_results, &ScanResultsModel::addSkipped);
    connect(m_scanner, &SensorScanner::finished, this, &ScanDialog::onFinished);

    updateButtons();
}

ScanDialog::~ScanDialog()
{
    // Closing the program in the middle of a scan still gives the window its port back.
    m_scanner->stop();
}

void ScanDialog::startScan()
{
    if (m_scanner->isRunning())
        return;
    m_results->clear();
    const QList<ReachablePort> ports = m_listPorts();
    if (ports.isEmpty()) {
        m_progressBar->setRange(0, 1);
        m_progressBar->setValue(0);
        m_progressBar->setFormat(QString());
        m_statusLabel->setText(tr("没有可以打开的串口"));
        return;
    }
    if (!m_lent) {
        m_lent = true;
        emit scanStarting();
    }
    m_statusLabel->setText(tr("正在查找…"));
    m_scanner->start(ports, m_sweepMode->isChecked() ? lux::ScanMode::AddressSweep : lux::ScanMode::Quick);
    updateButtons();
}

void ScanDialog::stopScan()
{
    m_scanner->stop();
}

void ScanDialog::useSelected()
{
    const int row = selectedRow();
    if (!m_results->isSensor(row))
        return;
    const ScanResultsModel::Row chosen = m_results->row(row);
    // The scan lets go of the port first: the window may be about to open the very same one.
    m_choosing = true;
    m_scanner->stop();
    emit sensorChosen(chosen.port.number, chosen.rate, chosen.address);
    m_choosing = false;
    giveBackPort();
    updateButtons();
}

void ScanDialog::addAllToBusPoll()
{
    QList<int> addresses;
    for (int row = 0; row < m_results->rowCount(); ++row) {
        if (m_results->isSensor(row) && !addresses.contains(m_results->row(row).address))
            addresses << m_results->row(row).address;
    }
    if (!addresses.isEmpty())
        emit busPollChosen(addresses);
}

void ScanDialog::done(int result)
{
    m_scanner->stop();
    QDialog::done(result);
}

void ScanDialog::onTrying(const ReachablePort &port, int rate)
{
    if (rate > 0)
        m_progressBar->setFormat(tr("%1 (%2)，%3 波特  %p%").arg(portName(port.number), port.device).arg(rate));
    else
        m_progressBar->setFormat(tr("%1 (%2)，地址 1-35  %p%").arg(portName(port.number), port.device));
}

void ScanDialog::onFinished(bool stopped)
{
    m_progressBar->setFormat(stopped ? tr("已停止") : tr("完成  %p%"));
    const int sensors = m_results->sensorCount();
    if (sensors > 0)
        m_statusLabel->setText(tr("找到 %1 个传感器，选中一行后按“使用”").arg(sensors));
    else
        m_statusLabel->setText(stopped ? tr("已停止，未找到传感器") : tr("未找到传感器"));
    if (!m_choosing)
        giveBackPort();
    updateButtons();
}

void ScanDialog::giveBackPort()
{
    if (!m_lent)
        return;
    m_lent = false;
    emit scanEnded();
}

int ScanDialog::selectedRow() const
{
    const QModelIndexList rows = m_resultsView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ScanDialog::updateButtons()
{
    const bool running = m_scanner->isRunning();
    m_startButton->setEnabled(!running);
    m_stopButton->setEnabled(running);
    m_quickMode->setEnabled(!running);
    m_sweepMode->setEnabled(!running);
    m_useButton->setEnabled(m_results->isSensor(selectedRow()));
    m_busPollButton->setEnabled(!running && m_results->sensorCount() > 0);
}

void connectScanToWindow(ScanDialog &dialog, frmMain &window)
{
    QObject::connect(&dialog, &ScanDialog::scanStarting, &window, &frmMain::suspendForScan);
    QObject::connect(&dialog, &ScanDialog::scanEnded, &window, &frmMain::resumeAfterScan);
    QObject::connect(&dialog, &ScanDialog::sensorChosen, &window, &frmMain::applyFoundSensor);
}

SensorScanTool::SensorScanTool(frmMain &window, ScanDialog::PortLister listPorts,
                               SensorScanner::FacilityFactory makeFacility, QWidget &dialogParent)
    : QObject(&dialogParent), m_window(window), m_listPorts(std::move(listPorts)),
      m_makeFacility(std::move(makeFacility)), m_dialogParent(dialogParent),
      m_action(new QAction(tr("查找传感器…"), this))
{
    m_action->setObjectName(QStringLiteral("sensorScanAction"));
    connect(m_action, &QAction::triggered, this, &SensorScanTool::showDialog);
}

void SensorScanTool::showDialog()
{
    if (!m_dialog) {
        m_dialog = new ScanDialog(m_listPorts, m_makeFacility, &m_dialogParent);
        connectScanToWindow(*m_dialog, m_window);
        connect(m_dialog, &ScanDialog::busPollChosen, this, &SensorScanTool::busPollChosen);
    }
    m_dialog->show();
    m_dialog->raise();
    m_dialog->activateWindow();
}
