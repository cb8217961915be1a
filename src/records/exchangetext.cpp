#include "exchangetext.h"

#include <QCoreApplication>

namespace {

// The translation context of the texts below.
struct ExchangeTexts
{
    Q_DECLARE_TR_FUNCTIONS(ExchangeText)
};

QString exceptionName(quint8 code)
{
    switch (code) {
    case 1:
        return ExchangeTexts::tr("非法功能");
    case 2:
        return ExchangeTexts::tr("非法数据地址");
    case 3:
        return ExchangeTexts::tr("非法数据值");
    case 4:
        return ExchangeTexts::tr("从站设备故障");
    default:
        return ExchangeTexts::tr("未知");
    }
}

} // namespace

QString requestKindText(lux::RequestKind kind)
{
    switch (kind) {
    case lux::RequestKind::Measurement:
        return ExchangeTexts::tr("测量");
    case lux::RequestKind::ParameterRead:
        return ExchangeTexts::tr("读参数");
    case lux::RequestKind::ParameterWrite:
        return ExchangeTexts::tr("写参数");
    case lux::RequestKind::AddressChange:
        return ExchangeTexts::tr("改地址");
    case lux::RequestKind::AddressRead:
        return ExchangeTexts::tr("读地址");
    case lux::RequestKind::Upload:
        return ExchangeTexts::tr("主动上传");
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
        return kind == lux::RequestKind::ParameterWrite || kind == lux::RequestKind::AddressChange ? ExchangeTexts::tr("已确认")
                                                                                                    : ExchangeTexts::tr("正常");
    case lux::Outcome::Refused:
        return ExchangeTexts::tr("异常码 %1 %2")
            .arg(QString::number(exceptionCode, 16).rightJustified(2, QLatin1Char('0')).toUpper(),
                 exceptionName(exceptionCode));
    case lux::Outcome::Garbled:
        return ExchangeTexts::tr("校验错误");
    case lux::Outcome::Mismatched:
        return ExchangeTexts::tr("应答不符");
    case lux::Outcome::Unanswered:
        return ExchangeTexts::tr("无应答");
    case lux::Outcome::Broadcast:
        return ExchangeTexts::tr("已广播");
    case lux::Outcome::Disconnected:
        return ExchangeTexts::tr("端口断开");
    case lux::Outcome::Unsolicited:
        return ExchangeTexts::tr("未请求");
    }
    return {};
}

// Both lists walk their enumerations up to Unsolicited, the last value of each.
QStringList everyRequestKindText()
{
    QStringList texts;
    for (int kind = 0; kind <= int(lux::RequestKind::Unsolicited); ++kind)
        texts << requestKindText(lux::RequestKind(kind));
    return texts;
}

QStringList everyOutcomeText()
{
    QStringList texts;
    for (int kind = 0; kind <= int(lux::RequestKind::Unsolicited); ++kind) {
        for (int outcome = 0; outcome <= int(lux::Outcome::Unsolicited); ++outcome) {
            if (lux::Outcome(outcome) != lux::Outcome::Refused)
                texts << outcomeText(lux::RequestKind(kind), lux::Outcome(outcome), 0);
        }
    }
    for (int code = 0; code <= 0xFF; ++code)
        texts << outcomeText(lux::RequestKind::Measurement, lux::Outcome::Refused, quint8(code));
    texts.removeDuplicates();
    return texts;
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
