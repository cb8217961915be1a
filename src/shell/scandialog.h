#pragma once

#include "sensorscanner.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class MainWindow;
class QAction;
class ScanResultsModel;
class frmMain;

// 查找传感器: scans the ports that lead somewhere for the sensor and lets the operator take one
// it found into the window. Non-modal; the window keeps repainting and 停止 answers at once.
// While a scan runs the window lends it the port (scanStarting ... scanEnded).
class ScanDialog : public QDialog
{
    Q_OBJECT
public:
    using PortLister = std::function<QList<ReachablePort>()>;

    ScanDialog(PortLister listPorts, SensorScanner::FacilityFactory makeFacility, QWidget *parent = nullptr);
    ~ScanDialog() override;

    QRadioButton *quickMode = nullptr;
    QRadioButton *sweepMode = nullptr;
    QPushButton *startButton = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *useButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *statusLabel = nullptr;
    QTableView *resultsView = nullptr;
    ScanResultsModel *results = nullptr;
    SensorScanner *scanner = nullptr;

public slots:
    void startScan();  // 开始
    void stopScan();   // 停止
    void useSelected();// 使用

signals:
    // The window must let go of its port and pause its exchanges ...
    void scanStarting();
    // ... and may have them back: the scan is over, or a found sensor was applied.
    void scanEnded();
    // 使用: take this port, rate and address.
    void sensorChosen(int port, int rate, int address);

protected:
    void done(int result) override;

private:
    void onTrying(const ReachablePort &port, int rate);
    void onFinished(bool stopped);
    void giveBackPort();
    void updateButtons();
    int selectedRow() const;

    PortLister m_listPorts;
    bool m_lent = false;     // the window's port is lent to the scan
    bool m_choosing = false; // 使用 is applying a sensor: the window is given back after it
};

// The window pauses and lends its port while the dialog scans, and takes what 使用 applies.
void connectScanToWindow(ScanDialog &dialog, frmMain &window);

// 工具 -> 查找传感器…, opening one dialog for the frame's window, kept for the next time.
QAction *addSensorScan(MainWindow &frame, ScanDialog::PortLister listPorts,
                       SensorScanner::FacilityFactory makeFacility);
// The same on the real ports: those the port list can open, each scanned on a port of its own.
QAction *addSensorScan(MainWindow &frame);
