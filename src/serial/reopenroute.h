#pragma once

#include "portnames.h"

// How a port that was open and went away is opened again: only through the route it was opened
// by, the same COMn link, the same assigned adapter or gateway, the same on-board port. While that
// route is missing the port stays closed, and the reason says what is gone; the port rule's next
// step (an on-board /dev/ttyS*, say) is never taken behind the operator's back. A new choice of
// the port takes the rule afresh.
struct Reopening
{
    PortRoute route; // what to open, when reason is empty
    QString reason;  // why nothing is opened
};

Reopening reopenRoute(int number, const PortRoute &openedBy, const PortRoute &now);
