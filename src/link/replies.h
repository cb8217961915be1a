#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace lux {

// Replies are decoded by byte position once the exchange has judged them whole and valid.

// Which value box receives the first register of a measurement reply, from the start register
// typed in the window: 0 unless floor(x) >= 1, then (floor(x) - 1) * 2, wrapping to 0 above 23.
// May be negative (those registers are dropped) or beyond the last box.
int measurementStartSlot(QStringView startRegisterText);

struct MeasuredValue
{
    int slot = 0;             // value box; outside 0..3 means there is no box to write
    QString text;
    bool countsAsFault = false; // a 65535 ("no reading") outside slot 0 adds to the event counter
};

// Text of one measurement register by the box it lands in. Slot 0 (illuminance) shows the raw
// value; the others are hundredths, with values above 20000 read as negatives and 65535 as "0".
MeasuredValue measuredValue(int slot, quint16 value);

// The number one measurement register stands for in channel 0 (lux: the raw value), 1 or 2
// (hundredths, above 20000 negative, 65535 no reading: 0), as measuredValue() shows it.
double measuredNumber(int channel, quint16 value);

// Every register pair from byte 3 on whose start is at most replyLen - 3. A position beyond the
// reply keeps the byte last read there (0 for the first pair).
std::vector<MeasuredValue> decodeMeasurement(QByteArrayView reply, int replyLen, int startSlot);

// The register at bytes 3 and 4 of a parameter read-back, missing bytes taken as 0.
quint16 parameterRegister(QByteArrayView reply);

// Row 0 (range scaling factor) is stored times 10000 and shown with four decimals; the other rows
// are plain integers.
QString parameterText(int row, quint16 value);

// The device address in an address read-back: byte 3 of a one-byte answer, the register at bytes
// 3 and 4 of a longer one; nothing if the reply is too short or the value fits no address byte.
std::optional<quint8> addressReadBack(QByteArrayView reply);

} // namespace lux
