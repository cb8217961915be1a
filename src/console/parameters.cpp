// 读出 and 设置 of the four parameter rows (range scaling factor, communication mode, upload
// interval, offset).
#include "frmmain.h"

#include "link/numbers.h"

#include <QLineEdit>
#include <QPlainTextEdit>

void frmMain::readParameter(int Index)
{
    SendText.clear();
    setTrace({});
    ParamIndex = qint16(Index);
    // No field is tested: what does not convert goes out as 0.
    const lux::FrameBody body{
        lux::floorByte(txtStationID->text()).value_or(0),
        lux::roundByte(txtFunID->text()).value_or(0),
        0,
        lux::parameterReadRegister(txtStartID->text(), Index),
        0,
        1,
    };
    sendSequenceA(2, lux::RequestKind::ParameterRead, body);
}

void frmMain::writeParameter(int Index)
{
    const auto word = lux::parameterWriteWord(Index, txtsetValue[Index]->text());
    const auto station = lux::floorByte(txtStationID->text());
    if (!word || !station) {
        showMessage(QStringLiteral("你输入的值有误!"));
        return;
    }
    CmdState = 3;
    SendText.clear();
    setTrace({});
    const lux::FrameBody body{
        *station, lux::kFunctionWriteRegister, lux::kParameterRegisterHigh, quint8(Index + 4),
        quint8(*word >> 8), quint8(*word & 0xFF),
    };
    sendSequenceB(lux::RequestKind::ParameterWrite, body, 6);
}
