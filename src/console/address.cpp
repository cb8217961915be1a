// 执行 and 读地址: change the device's bus address, ask the device for it.
#include "frmmain.h"

#include "link/numbers.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>

namespace {
constexpr double kHighestAddress = 35;
}

void frmMain::changeAddress()
{
    const auto present = lux::parseNumber(txtSetID[0]->text());
    if (!present) {
        showMessage(tr("你输入的原设备地址格式有误!"));
        return;
    }
    const auto target = lux::parseNumber(txtSetID[1]->text());
    if (!target) {
        showMessage(tr("你输入的目标设备地址格式有误!"));
        return;
    }
    const QString outOfRange = tr("请指定正确的设备地址，正确值范围为1-35");
    if (std::floor(*present) == 0 || std::floor(*target) == 0) {
        showMessage(outOfRange);
        return;
    }
    if (std::floor(*target) > kHighestAddress) {
        showMessage(outOfRange + QLatin1Char('!'));
        return;
    }
    // Negative addresses and a present address above 247 pass the tests above but name no station
    // (above 255 they fit no byte, 248 to 255 are reserved).
    const auto presentByte = lux::stationByte(txtSetID[0]->text());
    const auto targetByte = lux::floorByte(txtSetID[1]->text());
    if (!presentByte || !targetByte) {
        showMessage(outOfRange);
        return;
    }

    setTrace({});
    sendSequenceB(lux::RequestKind::AddressChange, lux::changeAddress(*presentByte, *targetByte), 6);
}

void frmMain::readAddress()
{
    setTrace({});
    sendSequenceB(lux::RequestKind::AddressRead, lux::readAddress(), 7);
}
