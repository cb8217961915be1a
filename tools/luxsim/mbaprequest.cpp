#include "mbaprequest.h"

#include "link/crc16.h"
#include "link/mbap.h"

QByteArray rtuOfMbap(QByteArrayView frame)
{
    const qsizetype length = lux::mbapFrameLength(frame);
    if (length < lux::kMbapHeaderLength + 1 || frame.size() != length)
        return {};
    // From the unit id on: the RTU frame's address and PDU.
    QByteArray rtu = frame.sliced(lux::kMbapHeaderLength - 1).toByteArray();
    lux::appendCrc(rtu);
    return rtu;
}
