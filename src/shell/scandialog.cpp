#include "scandialog.h"

#include "console/frmmain.h"
#include "mainwindow.h"
#include "scanresultsmodel.h"
#include "serial/portnames.h"
#include "serial/serialcommcontrol.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

ScanDialog::ScanDialog(PortLister listPorts, SensorScanner::FacilityFactory makeFacility, QWidget *parent)
    : QDialog(parent), m_listPorts(std::move(listPorts))
{
    setWindowTitle(tr("查找传感器"));
    setModal(false);

    scanner = new SensorScanner(std::move(makeFacility), this);
    results = new ScanResultsModel(this);

    quickMode = new QRadioButton(tr("快速"), this);
    quickMode->setToolTip(tr("每个串口、每个波特率发送一次读地址命令"));
    sweepMode = new QRadioButton(tr("地址扫描"), this);
    sweepMode->setToolTip(tr("另外在每个波特率下逐一读取地址 1-35 的寄存器 0，较慢"));
    quickMode->setChecked(true);
    auto *modes = new QButtonGroup(this);
    modes->addButton(quickMode);
    modes->addButton(sweepMode);

    startButton = new QPushButton(tr("开始"), this);
    stopButton = new QPushButton(tr("停止"), this);
    useButton = new QPushButton(tr("使用"), this);
    startButton->setAutoDefault(false);
    stopButton->setAutoDefault(false);
    useButton->setAutoDefault(false);

    progressBar = new QProgressBar(this);
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    progressBar->setFormat(QString());
    statusLabel = new QLabel(this);

    resultsView = new QTableView(this);
    resultsView->setModel(results);
    resultsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultsView->setSelectionMode(QAbstractItemView::SingleSelection);
    resultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsView->verticalHeader()->hide();
    resultsView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    resultsView->horizontalHeader()->setStretchLastSection(true);

    auto *controls = new QHBoxLayout;
    controls->addWidget(quickMode);
    controls->addWidget(sweepMode);
    controls->addStretch();
    controls->addWidget(startButton);
    controls->addWidget(stopButton);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(statusLabel, 1);
    bottom->addWidget(useButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(progressBar);
    layout->addWidget(resultsView, 1);
    layout->addLayout(bottom);
    resize(760, 360);

    connect(startButton, &QPushButton::clicked, this, &ScanDialog::startScan);
    connect(stopButton, &QPushButton::clicked, this, &ScanDialog::stopScan);
    connect(useButton, &QPushButton::clicked, this, &ScanDialog::useSelected);
    connect(resultsView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ScanDialog::updateButtons);

    connect(scanner, &SensorScanner::trying, this, &ScanDialog::onTrying);
    connect(scanner, &SensorScanner::progress, this, [this](int done, int total) {
        progressBar->setRange(0, std::max(total, 1));
        progressBar->setValue(done);
    });
    connect(scanner, &SensorScanner::found, results, &ScanResultsModel::addHit);
    connect(scanner, &SensorScanner::skipped, results, &ScanResultsModel::addSkipped);
    connect(scanner, &SensorScanner::finished, this, &ScanDialog::onFinished);

    updateButtons();
}

ScanDialog::~ScanDialog()
{
    // Closing the program in the middle of a scan still gives the window its port back.
    scanner->stop();
}

void ScanDialog::startScan()
{
    if (scanner->isRunning())
        return;
    results->clear();
    const QList<ReachablePort> ports = m_listPorts();
    if (ports.isEmpty()) {
        progressBar->setRange(0, 1);
        progressBar->setValue(0);
        progressBar->setFormat(QString());
        statusLabel->setText(tr("没有可以打开的串口"));
        return;
    }
    if (!m_lent) {
        m_lent = true;
        emit scanStarting();
    }
    statusLabel->setText(tr("正在查找…"));
    scanner->start(ports, sweepMode->isChecked() ? lux::ScanMode::AddressSweep : lux::ScanMode::Quick);
    updateButtons();
}

void ScanDialog::stopScan()
{
    scanner->stop();
}

void ScanDialog::useSelected()
{
    const int row = selectedRow();
    if (!results->isSensor(row))
        return;
    const ScanResultsModel::Row chosen = results->row(row);
    // The scan lets go of the port first: the window may be about to open the very same one.
    m_choosing = true;
    scanner->stop();
    emit sensorChosen(chosen.port.number, chosen.rate, chosen.address);
    m_choosing = false;
    giveBackPort();
    updateButtons();
}

void ScanDialog::done(int result)
{
    scanner->stop();
    QDialog::done(result);
}

void ScanDialog::onTrying(const ReachablePort &port, int rate)
{
    progressBar->setFormat(tr("%1 (%2)，%3 波特  %p%").arg(portName(port.number), port.device).arg(rate));
}

void ScanDialog::onFinished(bool stopped)
{
    progressBar->setFormat(stopped ? tr("已停止") : tr("完成  %p%"));
    const int sensors = results->sensorCount();
    if (sensors > 0)
        statusLabel->setText(tr("找到 %1 个传感器，选中一行后按“使用”").arg(sensors));
    else
        statusLabel->setText(stopped ? tr("已停止，未找到传感器") : tr("未找到传感器"));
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
    const QModelIndexList rows = resultsView->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ScanDialog::updateButtons()
{
    const bool running = scanner->isRunning();
    startButton->setEnabled(!running);
    stopButton->setEnabled(running);
    quickMode->setEnabled(!running);
    sweepMode->setEnabled(!running);
    useButton->setEnabled(results->isSensor(selectedRow()));
}

void connectScanToWindow(ScanDialog &dialog, frmMain &window)
{
    QObject::connect(&dialog, &ScanDialog::scanStarting, &window, &frmMain::suspendForScan);
    QObject::connect(&dialog, &ScanDialog::scanEnded, &window, &frmMain::resumeAfterScan);
    QObject::connect(&dialog, &ScanDialog::sensorChosen, &window, &frmMain::applyFoundSensor);
}

QAction *addSensorScan(MainWindow &frame, ScanDialog::PortLister listPorts, SensorScanner::FacilityFactory makeFacility)
{
    // Other tools may have opened the menu already.
    const QString title = QObject::tr("工具(&T)");
    QMenu *tools = nullptr;
    for (QAction *entry : frame.menuBar()->actions()) {
        if (entry->menu() && entry->text() == title)
            tools = entry->menu();
    }
    if (!tools)
        tools = frame.addMenuBeforeHelp(title);

    QAction *action = tools->addAction(QObject::tr("查找传感器…"));
    QObject::connect(action, &QAction::triggered, &frame,
                     [&frame, listPorts = std::move(listPorts), makeFacility = std::move(makeFacility),
                      dialog = QPointer<ScanDialog>()]() mutable {
                         if (!dialog) {
                             dialog = new ScanDialog(listPorts, makeFacility, &frame);
                             connectScanToWindow(*dialog, frame.console());
                         }
                         dialog->show();
                         dialog->raise();
                         dialog->activateWindow();
                     });
    return action;
}

QAction *addSensorScan(MainWindow &frame)
{
    const QString dir = frame.settingsDirectory();
    return addSensorScan(
        frame,
        [&frame, dir] { return reachablePorts(dir, presentSerialDevices(), frame.console().portListSize()); },
        [dir] { return std::make_unique<SerialCommControl>(dir); });
}
