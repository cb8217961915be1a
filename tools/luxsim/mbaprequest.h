#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A Modbus TCP server's request handed to the simulated sensor, which answers RTU frames: the
// unit id and PDU of a whole MBAP frame with a CRC of them. Empty when frame is no whole frame.
QByteArray rtuOfMbap(QByteArrayView frame);
