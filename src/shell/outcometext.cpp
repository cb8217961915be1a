#include "outcometext.h"

#include "records/exchangetext.h"

QString OutcomeText::describe(const lux::Exchange &exchange)
{
    if (exchange.outcome == lux::Outcome::Unsolicited)
        return {};
    QString text = outcomeText(exchange.kind, exchange.outcome, exchange.exceptionCode);
    if (exchange.outcome == lux::Outcome::Answered && exchange.responseMs >= 0)
        text += tr(" %1 ms").arg(exchange.responseMs);
    return text;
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
    case lux::Outcome::Broadcast:
        ++broadcast;
        break;
    case lux::Outcome::Disconnected:
        ++disconnected;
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
    if (broadcast > 0)
        text += OutcomeText::tr(" · 已广播 %1").arg(broadcast);
    if (disconnected > 0)
        text += OutcomeText::tr(" · 端口断开 %1").arg(disconnected);
    return text;
}
