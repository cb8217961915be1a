#pragma once

#include "link/exchange.h"
#include "link/requests.h"
#include "messageseam.h"

#include <QElapsedTimer>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <span>

class CommControl;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The one window of the tool. It owns every field the operator sees and the state of the one
// outstanding exchange; the handlers below are all the behaviour there is. Requests are written
// and the handler returns; the reply arrives later through MSComm1's OnComm and is decoded under
// whatever exchange state holds then.
class frmMain : public QWidget
{
    Q_OBJECT
public:
    // comm is the serial facility (the real port, or a fake in tests); settingsDir holds comm.set;
    // messages defaults to real modal boxes.
    frmMain(CommControl &comm, const QString &settingsDir, MessageSeam *messages = nullptr,
            QWidget *parent = nullptr);
    ~frmMain() override;

    // The title of the window's message boxes, in the language in force.
    static QString ProgramTitle();

    // Start-up: reads comm.set, configures and opens the saved port. Run once, before show().
    void load();

    // CRC of cmdstring[0..j] into HiByte (low-order byte, sent first) and LoByte.
    void Crc16(std::span<const quint8> cmdstring, qint16 j);
    QString FormatHex(const quint8 &bb) const;
    // Receive threshold 1 and byte mode, after every open by the port choice or the save.
    void OpenOnComm();

    // The status image in front: imgNotConnected, ImgYellow or imgConnected.
    QLabel *frontIndicator() const;

    // How long a request waits for its answer before it ends unanswered.
    void setResponseTimeout(int milliseconds);
    int responseTimeout() const;
    static constexpr int kDefaultResponseTimeout = 1000;

    // How many ports the port list offers: COM1 up to COM<n>.
    int portListSize() const;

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
    void handleComm();             // MSComm1 OnComm

signals:
    // A request went out (outcome Open).
    void exchangeStarted(const lux::Exchange &exchange);
    // An exchange ended, an upload frame was judged, or bytes nobody asked for were taken in.
    void exchangeEnded(const lux::Exchange &exchange);
    // 循环 started the loop: tallies kept per loop start afresh.
    void loopStarted();

private:
    // Reads the exchange state and presets the error count for tests (tests/consoleprobe.h); the
    // fields themselves are found by their object names, the behaviour driven through the slots.
    friend class ConsoleProbe;

    // The fields, by the names they have always had; each is also its object's name (the rows
    // of an array "txtValue_0" and so on), by which tools outside the window find it.
    // Modbus settings
    QLineEdit *txtStationID = nullptr;
    QLineEdit *txtFunID = nullptr;
    QLineEdit *txtStartID = nullptr;
    QLineEdit *txtDataLength = nullptr;
    // Measured values
    QFrame *PictureShow = nullptr;
    std::array<QLineEdit *, 4> txtValue{};
    // Parameters
    std::array<QLineEdit *, 4> txtsetValue{};
    std::array<QPushButton *, 4> cmdREAD{};
    std::array<QPushButton *, 4> cmdSet{};
    // Device address
    std::array<QLineEdit *, 2> txtSetID{};
    QPushButton *cmdChangeID = nullptr;
    QPushButton *cmdReadAdd = nullptr;
    // Measurement controls
    QLineEdit *txtTimerSet = nullptr;
    QPushButton *comDoOnce = nullptr;
    QPushButton *cmdOneM = nullptr;
    QPushButton *cmdStopOnce = nullptr;
    QPushButton *Command1 = nullptr;
    QTimer *Timer2 = nullptr;
    // Serial port
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QPushButton *cmdCom = nullptr;
    CommControl &MSComm1;
    // Traces
    QLineEdit *txtCommand = nullptr;
    QPlainTextEdit *txtState = nullptr;
    // Status
    QWidget *Picture2 = nullptr;
    QLabel *imgNotConnected = nullptr;
    QLabel *ImgYellow = nullptr;
    QLabel *imgConnected = nullptr;
    QLabel *lblErrCounter = nullptr;
    QLabel *lblCounter = nullptr;

    // Exchange state. CmdState says what the last request awaits; the numbers are those the
    // window has always used (4 was never one).
    enum class Awaiting : qint16 {
        Nothing = 0,
        Measurement = 1,       // measured values: 单次, a loop tick, 主动上传模式
        ParameterReadBack = 2, // one parameter row, ParamIndex
        ParameterWrite = 3,    // the echo of a parameter write
        Address = 5,           // the address read or the echo of an address change
    };
    Awaiting CmdState = Awaiting::Nothing;
    qint16 ReplyLen = 0;
    qint16 ParamIndex = 0;
    QString SendText;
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

    // An empty title is ProgramTitle().
    void showMessage(const QString &text, const QString &title = {},
                     MessageSeam::Icon icon = MessageSeam::Icon::None);
    void showIndicator(QLabel *image);
    void setValueColour(QLineEdit *box, bool awaited);
    void setTrace(const QString &text);
    void countEvent();

    void preparePort();
    QByteArray completeFrame(const lux::Request &request);
    void sendSequenceA(Awaiting awaiting, lux::RequestKind kind, const lux::Request &request);
    void sendSequenceB(lux::RequestKind kind, const lux::Request &request, qint16 replyLen);

    // The one exchange in flight: opened when a request is written, ended by its judged reply,
    // the line falling silent on a partial one, the response timeout, or the next request.
    void openExchange(lux::RequestKind kind, const QByteArray &request);
    void supersedeExchange();
    void takeBytes(const QByteArray &bytes);
    void judgeExchange(bool silent);
    void endExchange(const lux::Verdict &verdict);
    void decodeAnswer(QByteArrayView frame);
    void onBytesArrived();
    void onSilence();
    void onResponseTimeout();
    int silenceGap() const;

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

    bool m_exchangeOpen = false;
    bool m_uploadArmed = false; // 主动上传模式 until the next request
    lux::Exchange m_exchange;
    QElapsedTimer m_exchangeClock;
    QTimer *m_silenceTimer = nullptr;
    QTimer *m_responseTimer = nullptr;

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
