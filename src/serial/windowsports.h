#pragma once

#include <QString>

#include <optional>

// How Windows names serial ports, as plain text rules: the same on every system, so they are
// tested on Linux as well.

// The path CreateFile opens for a port: "\\.\COM23" for "COM23", "com5" or "\\.\COM5" (COM10 and
// above open only through the \\.\ prefix); empty for anything that is not COMn with n from 1 to
// 255.
QString windowsPortPath(const QString &name);

// n of a port named COMn (any case, with or without the \\.\ prefix), or none.
std::optional<int> windowsPortNumber(const QString &name);

// "USB-SERIAL CH340 (COM3)": the name the device manager shows, or "COM3 (not present)" when
// nothing in the system is behind the port. friendlyName is the device's own, possibly empty or
// already ending in "(COM3)".
QString windowsPortLabel(int number, const QString &friendlyName, bool present);
