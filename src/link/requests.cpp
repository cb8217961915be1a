#include "requests.h"

#include "numbers.h"

#include <cmath>

namespace lux {

quint8 parameterReadRegister(QStringView startRegisterText, int row)
{
    const auto start = parseNumber(startRegisterText);
    if (!start)
        return 0;
    const double reg = std::floor(*start + row + 4);
    return reg >= 0 && reg <= 255 ? quint8(reg) : 0;
}

std::optional<quint16> parameterWriteWord(int row, QStringView valueText)
{
    const auto number = parseNumber(valueText);
    if (!number)
        return std::nullopt;
    float v = float(*number);
    if (v < -65535.0f || v > 65535.0f)
        return std::nullopt;
    if (row == 0)
        v = v * 10000.0f;
    if (v < 0.0f)
        v = v + 65536.0f;
    const float w = std::nearbyint(v);
    if (w < 0.0f || w > 65535.0f)
        return std::nullopt;
    return quint16(w);
}

} // namespace lux
