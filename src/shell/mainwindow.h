#pragma once

#include "console/messageseam.h"
#include "outcometext.h"
#include "recordsdialogs.h"
#include "scandialog.h"
#include "serial/serialdevices.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

#include <memory>

class QMenu;
class BusPollTool;
class CommissioningWindow;
class CommControl;
class QAction;
class ElidedLabel;
class LanguageChoice;
class MessageHistory;
class MessageHistoryWindow;
class PortTools;
class QLabel;
class QTimer;
class RecordsFeed;
class RecordsMenu;
class RecordsViews;
class frmMain;
namespace lux {
class ModbusMaster;
}

// What the main window's tools ask of the system; tests answer in its place. Empty members are
// the real thing.
struct ShellSeams
{
    RecordsDialogs recordsDialogs = RecordsDialogs::modal();
    // Where the records' file dialogs start before one was used: the operator's documents.
    QString documentsFolder;
    // The serial devices present, for the port list and 串口映射…
    DeviceLister listDevices;
    // The ports 查找传感器… tries (those the port list can open), and a facility for each.
    ScanDialog::PortLister scanPorts;
    SensorScanner::FacilityFactory scanFacility;
    // 传感器调试's file dialogs (profiles, the report): QFileDialog when empty.
    std::function<QString(QWidget *parent, const QString &caption, const QString &folder, const QString &filter, bool save)>
        commissioningFile;
};

// The frame around the tool's window: the menu bar above it, every menu and entry placed here,
// and a status bar below it that tells how every exchange ended, why the port is closed, which
// settings files were not read and whether readings are recorded. frmMain's own client area is left exactly as it is; what the
// frame shows it learns from the exchanges the line's master publishes.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(CommControl &comm, const QString &settingsDir, MessageSeam *messages = nullptr,
               ShellSeams seams = {});
    ~MainWindow() override;

    frmMain &console() const { return *m_console; }
    // The one master on the window's port: the window, the tools and the records share it.
    lux::ModbusMaster &master() const { return *m_master; }
    // What is kept of the exchanges over time.
    RecordsFeed &records() const { return *m_records; }
    // 工具 -> 总线轮询…, on the same master.
    BusPollTool &busPoll() const { return *m_busPoll; }
    // 工具 -> 传感器调试…: made when first asked for and kept, on the same master.
    CommissioningWindow *showCommissioning();

    // On a start without comm.set and without a COM1 link: where comm.set was looked for, and
    // the command that starts the simulated sensor, in the outcome's place until an exchange ends.
    void hintAtFirstStart(const QString &simulatorCommand);
    // A message of the frame in the outcome's place (until the next exchange ends), and in the
    // history under 消息.
    void say(const QString &message);
    // The last messages of the status bar, with their times.
    const MessageHistory &messageHistory() const { return *m_history; }

public slots:
    // Kept in luxtool.ini and in force from the next request on.
    void setResponseTimeout(int milliseconds);
    void askResponseTimeout();
    void showMessageHistory();
    void showAbout();

private:
    void buildMenus();
    // 通讯 -> RS-485 方向控制: RTS and DTR of the serial line, kept in luxtool.ini.
    void buildDirectionMenu(QMenu *communication);
    void buildStatusBar(CommControl &comm);
    void connectRecords();
    void showExchange(const lux::Exchange &exchange);
    void refreshStatus();
    // The upload interval as the sensor last answered or confirmed it.
    void noteUploadInterval(const lux::Exchange &exchange);

    QString m_settingsDir;
    std::unique_ptr<MessageSeam> m_ownMessages;
    MessageSeam *m_messages = nullptr; // shared with the window
    lux::ModbusMaster *m_master = nullptr;
    frmMain *m_console = nullptr;

    // The tools, each handing over its entries.
    PortTools *m_portTools = nullptr;
    RecordsFeed *m_records = nullptr;
    RecordsMenu *m_recordsMenu = nullptr;
    RecordsViews *m_recordsViews = nullptr;
    SensorScanTool *m_sensorScan = nullptr;
    BusPollTool *m_busPoll = nullptr;
    QAction *m_commissioningAction = nullptr;
    QPointer<CommissioningWindow> m_commissioning;
    std::function<QString(QWidget *, const QString &, const QString &, const QString &, bool)> m_commissioningFile;
    QString m_documentsFolder;
    CommControl *m_comm = nullptr;
    LanguageChoice *m_language = nullptr;

    ElidedLabel *m_lastOutcome = nullptr;
    ElidedLabel *m_portFailure = nullptr;
    MessageHistory *m_history = nullptr;
    MessageHistoryWindow *m_historyWindow = nullptr;
    QLabel *m_tallyLabel = nullptr;
    QLabel *m_recordingLabel = nullptr;
    QLabel *m_recordsNote = nullptr; // what happened to the traffic file while it was written
    QLabel *m_droppedNote = nullptr; // bytes past the largest frame, said once a second while they come
    QLabel *m_uploadLabel = nullptr; // while listening for the sensor's uploads
    qint64 m_uploads = 0;
    QTimer *m_uploadQuiet = nullptr; // running while listening, restarted by each frame
    int m_uploadIntervalSeconds = 0; // 0: never read nor written
    QAction *m_echoAction = nullptr;
    Tally m_tally;
    QString m_outcomeText;        // of the last exchange, shown at the next refresh
    QTimer *m_statusHold = nullptr; // running while a refresh of the status bar is recent
    bool m_statusStale = false;     // an exchange ended while the refresh was held
};
