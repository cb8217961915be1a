#pragma once

#include "gateway.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Port number n of the port list and the device behind it. This is the one place that knows how a
// number becomes a device on each system.
//
// On Windows port n is COMn, unless ports.ini assigns it a network gateway. Elsewhere, in this
// order:
//   1. an entry named COMn in the settings directory (the operator's own link:
//      ln -s /dev/ttyUSB0 COM3) wins;
//   2. else an adapter or a network gateway assigned to n in the window, kept in ports.ini in the
//      settings directory;
//   3. else /dev/ttyS{n-1}, the conventional name of the n-th on-board port, unless ports.ini
//      switches on-board ports off (where ttyS0 is the system's console, and in the demo).
// An entry or an assignment whose device is gone leads nowhere: it never falls through to the next
// rule, since that would put the requests on some other device.
struct PortRoute
{
    enum class Via {
        Nothing, // a number below 1
        Entry,
        Mapping,
        OnBoard,
        Native,
        Unrouted, // no entry, no assignment, and on-board ports are off
        Direct,   // a device named by its path, not by a port number
        Gateway,  // assigned a network address: no device, the connection is the line
    };
    Via via = Via::Nothing;
    // The device as the entry, the assignment or the rule names it: a link's target (even when it
    // is gone), the kept /dev/serial/by-id name, /dev/ttyS2, COM3.
    QString named;
    // What an open uses, with every link resolved; empty when the route ends at nothing.
    QString device;
    // Where a Gateway route connects.
    GatewayAddress gateway;

    bool reachesDevice() const { return !device.isEmpty(); }
    bool isGateway() const { return via == Via::Gateway; }
    bool operator==(const PortRoute &) const = default;
};

// The port list offers COM1 to COM16.
inline constexpr int kPortCount = 16;

// "COM3": port number as the port list names it.
QString portName(int number);

PortRoute routePort(int number, const QString &settingsDir);

// routePort(number, settingsDir).device
QString portDeviceName(int number, const QString &settingsDir);

// Whether adapters can be assigned to port numbers here (not on Windows, where COMn is the
// system's own name).
bool portMappingSupported();

inline constexpr char kPortMappingFileName[] = "ports.ini";

// The devices assigned in the window, by port number. ports.ini is read once and kept until it
// changes; one that is not a regular file or is larger than 64 KiB assigns nothing.
QMap<int, QString> portMapping(const QString &settingsDir);

// Whether a port number with neither entry nor assignment leads to its on-board port: yes unless
// ports.ini says "onBoardPorts=false".
bool onBoardPortsEnabled(const QString &settingsDir);
bool setOnBoardPortsEnabled(const QString &settingsDir, bool enabled);

// Puts device (a path, or a gateway's text) behind port number; an empty device clears the number. A device has one number: it
// leaves any other number it was behind. False when the file could not be written, or is not a
// regular file (it is never written through a link).
bool assignPortDevice(const QString &settingsDir, int number, const QString &device);

// Where comm.set, ports.ini, luxtool.ini, the recordings and the COMn links live. A portable copy
// keeps them beside the program; an installed one (in a system directory such as /usr/bin or
// C:\Program Files, or any directory it cannot write) keeps them in configDir, the user's
// configuration directory (~/.config/luxtool, %LOCALAPPDATA%\luxtool), which is made on demand.
QString settingsDirectory(const QString &programDir, const QString &configDir);

// The rule settingsDirectory() applies to what it found out about programDir.
QString chooseSettingsDirectory(const QString &programDir, bool writable, bool installed, const QString &configDir);

// Whether path is one of folders or lies inside one; either separator, names compared as the
// system compares them.
bool isInsideFolder(const QString &path, const QStringList &folders, Qt::CaseSensitivity sensitivity);
