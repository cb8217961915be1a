#pragma once

#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QWidget;

// The window's elements, by their designer names. Each is also its object's name (the
// rows of an array "txtValue_0" and so on), by which tests and tools outside the window find it.
// The window holds them; the tests' ConsoleUi holds the same struct, filled by name.
struct ConsoleFields
{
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

    // Calls visit(field, name) for each element above, an array as one field.
    template<typename Visit>
    void forEachField(Visit &&visit)
    {
        visit(txtStationID, "txtStationID");
        visit(txtFunID, "txtFunID");
        visit(txtStartID, "txtStartID");
        visit(txtDataLength, "txtDataLength");
        visit(PictureShow, "PictureShow");
        visit(txtValue, "txtValue");
        visit(txtsetValue, "txtsetValue");
        visit(cmdREAD, "cmdREAD");
        visit(cmdSet, "cmdSet");
        visit(txtSetID, "txtSetID");
        visit(cmdChangeID, "cmdChangeID");
        visit(cmdReadAdd, "cmdReadAdd");
        visit(txtTimerSet, "txtTimerSet");
        visit(comDoOnce, "comDoOnce");
        visit(cmdOneM, "cmdOneM");
        visit(cmdStopOnce, "cmdStopOnce");
        visit(Command1, "Command1");
        visit(Timer2, "Timer2");
        visit(Combo1, "Combo1");
        visit(Combo2, "Combo2");
        visit(cmdCom, "cmdCom");
        visit(txtCommand, "txtCommand");
        visit(txtState, "txtState");
        visit(Picture2, "Picture2");
        visit(imgNotConnected, "imgNotConnected");
        visit(ImgYellow, "ImgYellow");
        visit(imgConnected, "imgConnected");
        visit(lblErrCounter, "lblErrCounter");
        visit(lblCounter, "lblCounter");
    }
};
