#pragma once

#include <array>

class frmMain;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

// The window's elements as a test or a benchmark reaches them: found by their object names, the
// rows of an array as "txtValue_0" and so on, the way an operator's tool (or Qt's own widget tests)
// would. A name that is not found stops the program at once rather than leave a null to crash on
// later.
struct ConsoleUi
{
    explicit ConsoleUi(const frmMain &window);

    // Modbus settings
    QLineEdit *txtStationID;
    QLineEdit *txtFunID;
    QLineEdit *txtStartID;
    QLineEdit *txtDataLength;
    // Measured values
    QFrame *PictureShow;
    std::array<QLineEdit *, 4> txtValue;
    // Parameters
    std::array<QLineEdit *, 4> txtsetValue;
    std::array<QPushButton *, 4> cmdREAD;
    std::array<QPushButton *, 4> cmdSet;
    // Device address
    std::array<QLineEdit *, 2> txtSetID;
    QPushButton *cmdChangeID;
    QPushButton *cmdReadAdd;
    // Measurement controls
    QLineEdit *txtTimerSet;
    QPushButton *comDoOnce;
    QPushButton *cmdOneM;
    QPushButton *cmdStopOnce;
    QPushButton *Command1;
    QTimer *Timer2;
    // Serial port
    QComboBox *Combo1;
    QComboBox *Combo2;
    QPushButton *cmdCom;
    // Traces
    QLineEdit *txtCommand;
    QPlainTextEdit *txtState;
    // Status
    QWidget *Picture2;
    QLabel *imgNotConnected;
    QLabel *ImgYellow;
    QLabel *imgConnected;
    QLabel *lblErrCounter;
    QLabel *lblCounter;
};
