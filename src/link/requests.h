#pragma once

#include <QByteArray>
#include <QStringView>

#include <array>
#include <optional>

namespace lux {

// Bytes 0 to 5 of a request: address, function code, four data bytes. The CRC makes it 8.
using FrameBody = std::array<quint8, 6>;

// Fixed request codes of the sensor.
inline constexpr quint8 kFunctionWriteRegister = 0x06;
inline constexpr quint8 kFunctionReadAddress = 0x25;    // not a public Modbus function
inline constexpr quint8 kAddressReadStation = 0xFA;     // every sensor answers the address read here
inline constexpr quint16 kFirstParameterRegister = 0x0A04; // parameters live at 0A04..0A07
inline constexpr quint16 kAddressRegister = 0x0B00;     // the bus address
inline constexpr FrameBody kAddressReadBody{ 0xFA, 0x25, 0x02, 0x00, 0x00, 0x01 };

// One request as it goes on the line: station, function, then two 16-bit data words high byte
// first (a register and a count, or a register and the value written), then the CRC.
struct Request
{
    quint8 station = 0;
    quint8 function = 0;
    quint16 reg = 0;
    quint16 word = 0; // register count, or the value written

    FrameBody body() const;
    // The 8 bytes on the line, CRC low byte first.
    QByteArray frame() const;
};

// Read `count` registers from `start` with the function typed in the window (3 or 4 for a sensor
// that answers): the measurement query and, with count 1, the parameter read.
Request readRegisters(quint8 station, quint8 function, quint8 start, quint8 count);
// The sensor's measurement: lux, temperature and humidity, holding registers 0 to 2.
Request readMeasurement(quint8 station);
// Functions a broadcast (station 0) may carry: writes, which no device answers (5, 6, 15, 16).
bool broadcastable(quint8 function);
inline constexpr quint8 kBroadcastStation = 0;
// Write a parameter row (0..3) to its register 0A04 + row.
Request writeParameter(quint8 station, int row, quint16 value);
// Write the new bus address to the address register, asked of the present address.
Request changeAddress(quint8 presentAddress, quint8 newAddress);
// The fixed address read, answered by the sensor whatever its address.
Request readAddress();

// Register byte of a parameter read of row: floor(start + row + 4), 0 when it does not convert.
quint8 parameterReadRegister(QStringView startRegisterText, int row);

// The 16-bit word a parameter write sends for the text of its row, or nothing when the write must
// be refused. Kept in single precision as the device's own tools do: |value| <= 65535 as typed,
// row 0 scaled by 10000, negatives folded into two's complement (+65536), then rounded half to
// even. A text that is not a number, or a result outside 0..65535 (row 0 beyond about +-6.5536,
// or a value in (-0.5, 0)), is refused too.
std::optional<quint16> parameterWriteWord(int row, QStringView valueText);

} // namespace lux
