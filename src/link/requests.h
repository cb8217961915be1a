#pragma once

#include <QStringView>

#include <array>
#include <optional>

namespace lux {

// Bytes 0 to 5 of a request: address, function code, four data bytes. The CRC makes it 8.
using FrameBody = std::array<quint8, 6>;

// Fixed request codes of the sensor.
inline constexpr quint8 kFunctionWriteRegister = 0x06;
inline constexpr quint8 kParameterRegisterHigh = 0x0A; // parameters live at 0A04..0A07
inline constexpr quint8 kAddressRegisterHigh = 0x0B;   // the bus address lives at 0B00
inline constexpr FrameBody kAddressReadBody{ 0xFA, 0x25, 0x02, 0x00, 0x00, 0x01 };

// Register byte of a parameter read of row: floor(start + row + 4), 0 when it does not convert.
quint8 parameterReadRegister(QStringView startRegisterText, int row);

// The 16-bit word a parameter write sends for the text of its row, or nothing when the write must
// be refused. Kept in single precision as the device's own tools do: |value| <= 65535 as typed,
// row 0 scaled by 10000, negatives folded into two's complement (+65536), then rounded half to
// even. A text that is not a number, or a result outside 0..65535 (row 0 beyond about +-6.5536,
// or a value in (-0.5, 0)), is refused too.
std::optional<quint16> parameterWriteWord(int row, QStringView valueText);

} // namespace lux
