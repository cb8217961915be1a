#include "replies.h"

#include "numbers.h"

#include <cmath>

namespace lux {

namespace {

// Plain decimal of hundredths with at most two decimals, trailing zeros and point dropped.
QString hundredths(int value)
{
    QString text = QString::number(value / 100);
    const int cents = value % 100;
    if (cents != 0) {
        text += QLatin1Char('.') + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
        if (text.endsWith(QLatin1Char('0')))
            text.chop(1);
    }
    return text;
}

// "#0.00" of a negative number of hundredths: always two decimals.
QString negativeHundredths(int value)
{
    const int magnitude = -value;
    return QStringLiteral("-%1.%2").arg(magnitude / 100).arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

int measurementStartSlot(QStringView startRegisterText)
{
    const auto number = parseNumber(startRegisterText);
    if (!number)
        return 0;
    const double whole = std::floor(*number);
    if (whole == 0)
        return 0;
    const double slot = (whole - 1) * 2;
    if (slot > 23)
        return 0;
    // Far below zero every pair is dropped anyway; clamp so the slot arithmetic stays in int.
    return slot < -1000 ? -1000 : int(slot);
}

MeasuredValue measuredValue(int slot, quint16 value)
{
    MeasuredValue result;
    result.slot = slot;
    if (slot == 0)
        result.text = QString::number(value);
    else if (value == 65535) {
        result.text = QStringLiteral("0");
        result.countsAsFault = true;
    } else if (value > 20000)
        result.text = negativeHundredths(int(value) - 65536);
    else
        result.text = hundredths(value);
    return result;
}

double measuredNumber(int channel, quint16 value)
{
    if (channel == 0)
        return value;
    if (value == 65535)
        return 0;
    return (value > 20000 ? int(value) - 65536 : int(value)) / 100.0;
}

std::vector<MeasuredValue> decodeMeasurement(QByteArrayView reply, int replyLen, int startSlot)
{
    std::vector<MeasuredValue> values;
    quint8 high = 0;
    quint8 low = 0;
    int slot = startSlot;
    const int bound = replyLen - 3;
    for (int p = 3; p <= bound; p += 2) {
        if (p < reply.size())
            high = quint8(reply[p]);
        if (p + 1 < reply.size())
            low = quint8(reply[p + 1]);
        values.push_back(measuredValue(slot, quint16(high << 8 | low)));
        ++slot;
    }
    return values;
}

quint16 parameterRegister(QByteArrayView reply)
{
    const quint8 high = reply.size() > 3 ? quint8(reply[3]) : 0;
    const quint8 low = reply.size() > 4 ? quint8(reply[4]) : 0;
    return quint16(high << 8 | low);
}

QString parameterText(int row, quint16 value)
{
    if (row == 0)
        return QStringLiteral("%1.%2").arg(value / 10000).arg(value % 10000, 4, 10, QLatin1Char('0'));
    return QString::number(value);
}

std::optional<quint8> addressReadBack(QByteArrayView reply)
{
    if (reply.size() <= 3)
        return std::nullopt;
    // A byte count of 2 or more carries the address as a register, high byte first.
    if (quint8(reply[2]) >= 2 && reply.size() > 4) {
        const int value = quint8(reply[3]) << 8 | quint8(reply[4]);
        if (value > 0xFF)
            return std::nullopt;
        return quint8(value);
    }
    return quint8(reply[3]);
}

} // namespace lux
