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
    const lux::Request request = lux::readRegisters(lux::floorByte(txtStationID->text()).value_or(0),
                                                    lux::roundByte(txtFunID->text()).value_or(0),
                                                    lux::parameterReadRegister(txtStartID->text(), Index), 1);
    sendSequenceA(Awaiting::ParameterReadBack, lux::RequestKind::ParameterRead, request);
}

void frmMain::writeParameter(int Index)
{
    const auto word = lux::parameterWriteWord(Index, txtsetValue[Index]->text());
    const auto station = lux::floorByte(txtStationID->text());
    if (!word || !station) {
        showMessage(tr("你输入的值有误!"));
        return;
    }
    CmdState = Awaiting::ParameterWrite;
    SendText.clear();
    setTrace({});
    sendSequenceB(lux::RequestKind::ParameterWrite, lux::writeParameter(*station, Index, *word), 6);
}
