#pragma once

#include <QString>

// The device behind port number n. On Windows that is COMn. Elsewhere it is an entry named COMn
// in programDir when there is one (usually a link: ln -s /dev/ttyUSB0 COM3), else /dev/ttyS{n-1},
// the conventional name of the n-th on-board port. Empty for numbers below 1.
QString portDeviceName(int number, const QString &programDir);
