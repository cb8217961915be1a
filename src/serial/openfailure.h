#pragma once

#include "portnames.h"

#include <QString>
#include <QStringList>

// Why a port did not open, in terms the operator can act on.
struct OpenFailure
{
    enum class Cause {
        None,       // it opened
        NoDevice,   // nothing behind the port number (a link or an adapter gone, no such port)
        Permission, // the device exists but this user may not open it
        Busy,       // another program holds it
        SystemConsole, // the kernel's console (systemconsoles.h): not opened at all
        Other,
    };
    Cause cause = Cause::None;
    int port = 0;
    PortRoute::Via via = PortRoute::Via::Nothing;
    QString device;      // the device tried, or the one the entry or the assignment names
    QString group;       // Permission: the group that owns the device
    QStringList holders; // Busy: "minicom (1234)", where the system tells
    QString detail;      // Other, and Busy without holders: the system's own words

    bool operator==(const OpenFailure &) const = default;
};

// One line for the status bar, naming the fix where there is one. Empty for Cause::None.
QString openFailureText(const OpenFailure &failure);

// QSerialPort::DeviceNotFoundError and PermissionError, the numbers every serial transport
// reports its open failures in (openError()), Qt SerialPort or not.
inline constexpr int kOpenErrorNoDevice = 1;
inline constexpr int kOpenErrorPermission = 2;

// The facts behind a failed open of the device on route: which of the causes it was, from what the
// system reports now. openError is QSerialPort's error, errorText its words.
OpenFailure diagnoseOpenFailure(int port, const PortRoute &route, int openError, const QString &errorText);

// The group that owns device, or empty.
QString deviceGroup(const QString &device);

// "name (pid)" of every process with device open, as far as procDir lets this user see.
QStringList deviceHolders(const QString &device, const QString &procDir = QStringLiteral("/proc"));
