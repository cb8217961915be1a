#include "outcometext.h"

QString OutcomeText::exceptionName(quint8 code)
{
    switch (code) {
    case 0x01:
        return tr("非法功能");
    case 0x02:
        return tr("非法数据地址");
    case 0x03:
        return tr("非法数据值");
    case 0x04:
        return tr("从站设备故障");
    default:
        return tr("未知");
    }
}

QString OutcomeText::describe(const lux::Exchange &exchange)
{
    const bool write = exchange.kind == lux::RequestKind::ParameterWrite || exchange.kind == lux::RequestKind::AddressChange;
    const QString time = exchange.responseMs >= 0 ? tr(" %1 ms").arg(exchange.responseMs) : QString();
    switch (exchange.outcome) {
    case lux::Outcome::Answered:
        return (write ? tr("已确认") : tr("正常")) + time;
    case lux::Outcome::Refused:
        return tr("异常码 %1 %2")
            .arg(QString::number(exchange.exceptionCode, 16).rightJustified(2, QLatin1Char('0')).toUpper(),
                 exceptionName(exchange.exceptionCode));
    case lux::Outcome::Garbled:
        return tr("校验错误");
    case lux::Outcome::Mismatched:
        return tr("应答不符");
    case lux::Outcome::Unanswered:
        return tr("无应答");
    case lux::Outcome::Open:
    case lux::Outcome::Unsolicited:
        break;
    }
    return {};
}

void Tally::count(lux::Outcome outcome)
{
    switch (outcome) {
    case lux::Outcome::Answered:
        ++answered;
        break;
    case lux::Outcome::Unanswered:
        ++unanswered;
        break;
    case lux::Outcome::Garbled:
        ++garbled;
        break;
    case lux::Outcome::Refused:
        ++refused;
        break;
    case lux::Outcome::Mismatched:
        ++mismatched;
        break;
    case lux::Outcome::Open:
    case lux::Outcome::Unsolicited:
        break;
    }
}

QString Tally::text() const
{
    QString text = OutcomeText::tr("正常 %1 · 无应答 %2 · 校验错误 %3 · 异常 %4")
                       .arg(answered)
                       .arg(unanswered)
                       .arg(garbled)
                       .arg(refused);
    if (mismatched > 0)
        text += OutcomeText::tr(" · 应答不符 %1").arg(mismatched);
    return text;
}
