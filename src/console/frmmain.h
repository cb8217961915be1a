#pragma once

#include "consolefields.h"
#include "link/exchange.h"
#include "link/requests.h"
#include "messageseam.h"

#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <span>

class CommControl;
namespace lux {
class ModbusMaster;
}
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The one window of the tool. It owns every field the operator sees; its handlers check the fields
// and hand requests to the line's master, and it shows what the master publishes of them. The
// handler returns once the request is queued; the answer is shown when its exchange ends.
class frmMain : public QWidget, private ConsoleFields
{
    Q_OBJECT
public:
    // comm is the serial facility (the real port, or a fake in tests), which the window opens,
    // closes and configures; master speaks on it. settingsDir holds comm.set; messages defaults
    // to real modal boxes.
    frmMain(CommControl &comm, lux::ModbusMaster &master, const QString &settingsDir,
            MessageSeam *messages = nullptr, QWidget *parent = nullptr);
    ~frmMain() override;

    // The title of the window's message boxes, in the language in force.
    static QString ProgramTitle();

    // Start-up: reads comm.set, configures and opens the saved port. Run once, before show().
    void load();

    // CRC of cmdstring[0..j] into HiByte (low-order byte, sent first) and LoByte: every request
    // frame of the window is completed with it.
    void Crc16(std::span<const quint8> cmdstring, qint16 j);
    // Two uppercase hex digits, the rule every trace follows.
    QString FormatHex(const quint8 &bb) const;

    // How long a request waits for its answer before it ends unanswered.
    void setResponseTimeout(int milliseconds);
    int responseTimeout() const;
    static constexpr int kDefaultResponseTimeout = 1000;
    // The fastest the trace and the count follow bytes nobody asked for.
    static constexpr int kStrayShowMs = 100;

    // How many ports the port list offers: COM1 up to COM<n>.
    int portListSize() const;

    // What the drop-down of the port list shows for item p in place of its name: descriptions[p]
    // ("COM3 — /dev/ttyUSB0 (FT232R USB UART)"), widened to hold it. Items and box keep COMn.
    void setPortDescriptions(const QStringList &descriptions);
    static constexpr int kPortDescriptionRole = Qt::UserRole + 14;

public slots:
    void choosePort();             // Combo1 chosen
    void savePortSettings();       // cmdCom
    void queryOnce();              // comDoOnce
    void startLoop();              // cmdOneM
    void stopLoop();               // cmdStopOnce
    void armActiveUpload();        // Command1
    void loopTick();               // Timer2
    void readParameter(int Index); // cmdREAD(Index)
    void writeParameter(int Index);// cmdSet(Index)
    void changeAddress();          // cmdChangeID
    void readAddress();            // cmdReadAdd
    // The master opened the lost port again: the loop goes on by itself.
    void lineRestored();

signals:
    // 循环 started the loop: tallies kept per loop start afresh.
    void loopStarted();
    // A tick found the last request still open: the loop runs as fast as the line allows. Once
    // per loop start.
    void loopOverrun();
    // The drop-down of the port list opens: its descriptions may be brought up to date now.
    void portListOpening();

private:
    // Reads the exchange state and presets the error count for tests (tests/consoleprobe.h); the
    // fields themselves are found by their object names, the behaviour driven through the slots.
    friend class ConsoleProbe;

    // The window's elements (consolefields.h) are members by their own names.
    CommControl &MSComm1;

    // Exchange state: what the next answer is decoded by, and what a request is refused by.
    qint16 ReplyLen = 0;
    qint16 ParamIndex = 0;
    bool PortReady = false;
    qint32 EventCount = 0;
    quint8 HiByte = 0;
    quint8 LoByte = 0;
    // Port settings
    qint16 CommNum = 0;
    qint16 CommRate = 0;

    void buildLayout();
    // Every caption and button text whole inside its fixed box, in whatever language and face.
    void fitCaptions();
    void connectEvents();
    void watchPortList(); // portlist.cpp

    // An empty title is ProgramTitle().
    void showMessage(const QString &text, const QString &title = {},
                     MessageSeam::Icon icon = MessageSeam::Icon::None);
    void showIndicator(QLabel *image);
    void setValueColour(QLineEdit *box, bool awaited);
    void setTrace(const QString &text);
    void countEvent();
    // Bytes nobody asked for: counted at once, but shown at most every kStrayShowMs, the newest
    // then; a flood of them would otherwise lay the trace out for every read.
    void showStray(const QString &trace);
    void showHeldStray();

    QByteArray completeFrame(const lux::Request &request);
    void sendSequenceA(lux::RequestKind kind, const lux::Request &request);
    void sendSequenceB(lux::RequestKind kind, const lux::Request &request, qint16 replyLen);
    void submit(lux::RequestKind kind, const QByteArray &frame);
    void onExchangeStarted(const lux::Exchange &exchange);
    void onExchangeEnded(const lux::Exchange &exchange);
    void decodeAnswer(const lux::Exchange &exchange);

    // Closes the port and switches to the chosen list position; false when none is chosen.
    bool applyChosenPort();
    void refuseQuery(const QString &text);

    QString m_settingsDir;
    std::unique_ptr<MessageSeam> m_ownMessages;
    MessageSeam *m_messages;
    QPalette m_awaitedPalette;   // value boxes while their reply is awaited: red text
    QPalette m_refreshedPalette; // and once a reply has filled them: black
    int m_openBoxes = 0;     // boxes on screen; loop ticks wait while one is
    bool m_inTick = false;   // the query running now was started by a loop tick

    lux::ModbusMaster &m_master;
    quint64 m_current = 0;      // the master's id of the window's latest request
    bool m_uploadArmed = false; // 主动上传模式 until the next request
    bool m_tickDue = false;     // a tick waits for the request on the line to end
    qint64 m_loopCount = 0;     // what lblCounter shows: the loop's ticks that sent
    bool m_overrunNoted = false;
    bool m_lossNoted = false;   // the box for a lost port was shown once since the loop started
    bool m_portsDescribed = false; // the port list's drop-down shows descriptions
    QTimer *m_strayHold = nullptr;  // running: a stray was just shown, the next ones wait
    std::optional<QString> m_heldStray; // the newest stray's trace, not shown yet
    bool m_strayCountHeld = false;  // lblErrCounter lags EventCount

    // Lending the port to a tool that needs the line for a while (the sensor scan), handover.cpp.
public slots:
    // Stops the loop, disables what sends or opens the port, and closes the port.
    void suspendForScan();
    // Gives all of it back as it was; the port is reopened unless a found sensor was applied.
    void resumeAfterScan();
    // Selects the port and rate and opens and saves them as 保存设置 does; the address goes to
    // 设备地址.
    void applyFoundSensor(int port, int rate, int address);

private:
    struct ScanPause
    {
        bool active = false;
        bool portWasOpen = false;
        bool loopWasRunning = false;
        bool sensorApplied = false;
        QList<std::pair<QWidget *, bool>> enabled; // each control taken away, and how it was
    };
    ScanPause m_scanPause;
};
