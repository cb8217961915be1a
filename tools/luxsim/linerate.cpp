#include "linerate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

int lineRate(int fd)
{
    // The kernel fills c_ospeed for the standard rates (B9600 ...) as well as for any other
    // rate, so no table of B constants is needed.
    struct termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return 0;
    return int(tio.c_ospeed);
}
