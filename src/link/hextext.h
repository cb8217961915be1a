#pragma once

#include <QByteArrayView>
#include <QString>

namespace lux {

// Two uppercase hex digits, zero-padded: 0x0A gives "0A".
QString formatHex(quint8 byte);

// Trace of a request as integrators copy it: every byte followed by one space ("01 03 ... CB ").
QString requestTrace(QByteArrayView bytes);

// Trace of received bytes: one space before every byte (" 01 0A 10 FF").
QString receiveTrace(QByteArrayView bytes);

} // namespace lux
