#pragma once

#include "portnames.h"

#include <QList>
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

// Where port number leads on Windows, given what ports.ini assigns it (empty: nothing): the
// gateway assigned, else COMn itself. An adapter's path kept from another system names no
// Windows device and is passed over.
PortRoute windowsPortRoute(int number, const QString &assigned);

struct SerialDevice;

// What the device manager tells of a port (SetupAPI over the Ports and Modem classes).
struct WindowsPortEntry
{
    QString port;         // COM3
    QString friendlyName; // USB-SERIAL CH340 (COM3)
    QString manufacturer; // wch.cn
};

// The ports the system lists (HARDWARE\DEVICEMAP\SERIALCOMM), each with its device manager
// entry, and the ports only the device manager lists; sorted by number, one device for a number.
QList<SerialDevice> windowsPortDevices(const QList<SerialDevice> &listed, const QList<WindowsPortEntry> &described);
