#pragma once

#include "serialdevices.h"

#include <QList>
#include <QString>

// A port of the port list that leads to a device, and the device it leads to.
struct ReachablePort
{
    int number = 0; // n of COMn
    QString device; // where it leads, links resolved: /dev/ttyUSB0, /dev/ttyS0, COM3; a gateway's address
    bool gateway = false;

    friend bool operator==(const ReachablePort &, const ReachablePort &) = default;
};

// The ports 1..highest whose device is there to be opened, in order, by the port rule: an entry
// or an assignment counts when its device exists (one whose device is gone is no port at all);
// an on-board /dev/ttyS{n-1}, and on Windows COMn, only when it is among the present devices,
// which leave out the on-board names no UART backs. A port that leads to one of consoles is none,
// however it leads there. A port assigned a network gateway counts: whether it answers is the scan's
// to find out.
QList<ReachablePort> reachablePorts(const QString &settingsDir, const QList<SerialDevice> &present, int highest,
                                    const SystemConsoles &consoles = SystemConsoles::read());
