#include "rs485ioctl.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

bool enableRtsOnSend(qintptr handle)
{
    serial_rs485 rs485{};
    // What the driver keeps (its delays) stays; only the mode and RTS's sense change.
    if (::ioctl(int(handle), TIOCGRS485, &rs485) != 0)
        return false;
    rs485.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    rs485.flags &= ~__u32(SER_RS485_RTS_AFTER_SEND);
    if (::ioctl(int(handle), TIOCSRS485, &rs485) != 0)
        return false;
    // A driver may take the call and leave the mode off: only what it reports back counts.
    serial_rs485 now{};
    return ::ioctl(int(handle), TIOCGRS485, &now) == 0 && (now.flags & SER_RS485_ENABLED)
        && (now.flags & SER_RS485_RTS_ON_SEND);
}
