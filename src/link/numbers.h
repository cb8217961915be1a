#pragma once

#include <QList>
#include <QStringView>

#include <optional>

namespace lux {

// The one rule for "is this field a number": optional blanks, an optional sign, digits with an
// optional decimal point (".5" and "5." count), an optional exponent, optional blanks, nothing
// else. Empty text, inf, nan, hex and values that overflow a double are not numbers. Every
// conversion below goes through it, so a text that passes a numeric test always converts.
std::optional<double> parseNumber(QStringView text);

// Rounds to the nearest integer, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// Floor conversion of a field into a frame byte: floor(number), which must lie in 0..255.
std::optional<quint8> floorByte(QStringView text);

// Rounding conversion of a field into a frame byte: half to even, which must lie in 0..255.
std::optional<quint8> roundByte(QStringView text);

// The highest station address of a Modbus serial line; 248 to 255 are reserved, and 0 is the
// broadcast every station obeys.
inline constexpr int kHighestStation = 247;

// Floor conversion of a station address (设备地址): floor(number), which must lie in
// 0..kHighestStation. A station outside goes out as no byte at all, never as another station.
std::optional<quint8> stationByte(QStringView text);

// Stations of one bus as an operator lists them, "1-5, 7": each once, in order; empty on anything
// else, or a station outside 1..kHighestStation (the broadcast 0 is no station to poll).
QList<int> parseStationList(QStringView text);

} // namespace lux
