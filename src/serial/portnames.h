#pragma once

#include <QString>

// The device behind port number n. On Windows that is COMn. Elsewhere it is an entry named COMn
// in programDir when there is one (usually a link: ln -s /dev/ttyUSB0 COM3), else /dev/ttyS{n-1},
// the conventional name of the n-th on-board port. Empty for numbers below 1.
QString portDeviceName(int number, const QString &programDir);

// Where comm.set and the COMn links live. A portable copy keeps them beside the program; an
// installed one (in a system directory such as /usr/bin, or any directory it cannot write) keeps
// them in configDir, the user's configuration directory, since a save beside it cannot succeed.
QString settingsDirectory(const QString &programDir, const QString &configDir);
