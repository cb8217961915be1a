// 读出 and 设置 of the four parameter rows (range scaling factor, communication mode, upload
// interval, offset).
#include "frmmain.h"

#include "link/numbers.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Why 设备地址 names no station a request may go to, or empty. What does not name one would go
// out as 0, the broadcast.
QString stationRefusal(const QString &text)
{
    if (!lux::parseNumber(text))
        return frmMain::tr("你输入的设备地址格式有误!");
    if (!lux::stationByte(text))
        return frmMain::tr("你输入的设备地址格式有误,正确的值应该为0-247!");
    return {};
}

} // namespace

void frmMain::readParameter(int Index)
{
    if (const QString refusal = stationRefusal(txtStationID->text()); !refusal.isEmpty()) {
        showMessage(refusal);
        return;
    }
    if (*lux::stationByte(txtStationID->text()) == lux::kBroadcastStation) {
        showMessage(tr("设备地址 0 是广播地址，读取不会有任何设备应答，请输入 1-247!"));
        return;
    }
    setTrace({});
    ParamIndex = qint16(Index);
    // No other field is tested: what does not convert goes out as 0.
    const lux::Request request = lux::readRegisters(*lux::stationByte(txtStationID->text()),
                                                    lux::roundByte(txtFunID->text()).value_or(0),
                                                    lux::parameterReadRegister(txtStartID->text(), Index), 1);
    sendSequenceA(lux::RequestKind::ParameterRead, request);
}

void frmMain::writeParameter(int Index)
{
    const auto word = lux::parameterWriteWord(Index, txtsetValue[Index]->text());
    if (!word) {
        showMessage(tr("你输入的值有误!"));
        return;
    }
    // A write that went out as the broadcast would be applied by every sensor on the line.
    if (const QString refusal = stationRefusal(txtStationID->text()); !refusal.isEmpty()) {
        showMessage(refusal);
        return;
    }
    const quint8 station = *lux::stationByte(txtStationID->text());
    setTrace({});
    sendSequenceB(lux::RequestKind::ParameterWrite, lux::writeParameter(station, Index, *word), 6);
}
