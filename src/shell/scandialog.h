#pragma once

#include "poll/sensorscanner.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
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

    SensorScanner &scanner() const { return *m_scanner; }
    const ScanResultsModel &results() const { return *m_results; }

public slots:
    void startScan();  // 开始
    void stopScan();   // 停止
    void useSelected();// 使用
    void addAllToBusPoll(); // 全部加入总线轮询

signals:
    // The window must let go of its port and pause its exchanges ...
    void scanStarting();
    // ... and may have them back: the scan is over, or a found sensor was applied.
    void scanEnded();
    // 使用: take this port, rate and address.
    void sensorChosen(int port, int rate, int address);
    // 全部加入总线轮询: the addresses of every sensor found, each once, in the order found.
    void busPollChosen(const QList<int> &addresses);

protected:
    void done(int result) override;

private:
    void onTrying(const ReachablePort &port, int rate);
    void onFinished(bool stopped);
    void giveBackPort();
    void updateButtons();
    int selectedRow() const;

    PortLister m_listPorts;
    SensorScanner *m_scanner = nullptr;
    ScanResultsModel *m_results = nullptr;
    QRadioButton *m_quickMode = nullptr;
    QRadioButton *m_sweepMode = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_stopButton = nullptr;
    QPushButton *m_useButton = nullptr;
    QPushButton *m_busPollButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QTableView *m_resultsView = nullptr;
    bool m_lent = false;     // the window's port is lent to the scan
    bool m_choosing = false; // 使用 is applying a sensor: the window is given back after it
};

// The window pauses and lends its port while the dialog scans, and takes what 使用 applies.
void connectScanToWindow(ScanDialog &dialog, frmMain &window);

// 查找传感器…: one dialog for the window, made when first asked for and kept for the next time.
class SensorScanTool : public QObject
{
    Q_OBJECT
public:
    SensorScanTool(frmMain &window, ScanDialog::PortLister listPorts, SensorScanner::FacilityFactory makeFacility,
                   QWidget &dialogParent);

    QAction *action() const { return m_action; }

public slots:
    void showDialog();

signals:
    // The dialog's 全部加入总线轮询.
    void busPollChosen(const QList<int> &addresses);

private:
    frmMain &m_window;
    ScanDialog::PortLister m_listPorts;
    SensorScanner::FacilityFactory m_makeFacility;
    QWidget &m_dialogParent;
    QAction *m_action;
    QPointer<ScanDialog> m_dialog;
};
