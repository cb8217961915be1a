#include "exchangetext.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ExchangeText", text);
}

QString exceptionName(quint8 code)
{
    switch (code) {
    case 1:
        return tr("非法功能");
    case 2:
        return tr("非法数据地址");
    case 3:
        return tr("非法数据值");
    case 4:
        return tr("从站设备故障");
    default:
        return tr("未知");
    }
}

} // namespace

QString requestKindText(lux::RequestKind kind)
{
    switch (kind) {
    case lux::RequestKind::Measurement:
        return tr("测量");
    case lux::RequestKind::ParameterRead:
        return tr("读参数");
    case lux::RequestKind::ParameterWrite:
        return tr("写参数");
    case lux::RequestKind::AddressChange:
        return tr("改地址");
    case lux::RequestKind::AddressRead:
        return tr("读地址");
    case lux::RequestKind::Upload:
        return tr("主动上传");
    case lux::RequestKind::Unsolicited:
        return {};
    }
    return {};
}

QString outcomeText(lux::RequestKind kind, lux::Outcome outcome, quint8 exceptionCode)
{
    switch (outcome) {
    case lux::Outcome::Open:
        return {};
    case lux::Outcome::Answered:
        return kind == lux::RequestKind::ParameterWrite || kind == lux::RequestKind::AddressChange ? tr("已确认")
                                                                                                    : tr("正常");
    case lux::Outcome::Refused:
        return tr("异常码 %1 %2")
            .arg(QString::number(exceptionCode, 16).rightJustified(2, QLatin1Char('0')).toUpper(),
                 exceptionName(exceptionCode));
    case lux::Outcome::Garbled:
        return tr("校验错误");
    case lux::Outcome::Mismatched:
        return tr("应答不符");
    case lux::Outcome::Unanswered:
        return tr("无应答");
    case lux::Outcome::Unsolicited:
        return tr("未请求");
    }
    return {};
}

QString requestKindWord(lux::RequestKind kind)
{
    switch (kind) {
    case lux::RequestKind::Measurement:
        return QStringLiteral("measurement");
    case lux::RequestKind::ParameterRead:
        return QStringLiteral("parameter-read");
    case lux::RequestKind::ParameterWrite:
        return QStringLiteral("parameter-write");
    case lux::RequestKind::AddressChange:
        return QStringLiteral("address-change");
    case lux::RequestKind::AddressRead:
        return QStringLiteral("address-read");
    case lux::RequestKind::Upload:
        return QStringLiteral("upload");
    case lux::RequestKind::Unsolicited:
        return QStringLiteral("unsolicited");
    }
    return {};
}
