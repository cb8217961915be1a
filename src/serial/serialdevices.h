#pragma once

#include "portnames.h"
#include "systemconsoles.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A serial device the system reports, with what it knows of the adapter.
struct SerialDevice
{
    QString location;     // /dev/ttyUSB0 (COM3 on Windows)
    QString stableName;   // /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0, or empty
    QString description;  // FT232R USB UART
    QString manufacturer; // FTDI
    QString serialNumber; // A50285BI
    bool usb = false;     // carries USB vendor and product ids
    // The kernel's UART type (/sys/class/tty/<name>/type): 0 for a port number with no UART behind
    // it, -1 where the system does not say.
    int uartType = -1;
    QString driver;       // the serial driver's name, where the system says

    bool operator==(const SerialDevice &) const = default;
};

// A name the kernel reserves for an on-board UART that is not there (ttyS1 to ttyS31 on most PCs).
bool isPhantomPort(const SerialDevice &device);

// The name to keep for an adapter: the stable one where there is one, which follows the adapter
// from one USB socket or plugging order to another.
QString keptName(const SerialDevice &device);

// "FT232R USB UART, FTDI, A50285BI": what the system knows of the adapter, without repeats; empty
// when it knows nothing.
QString adapterSummary(const SerialDevice &device);

// The device in devices that route reaches, or nullptr.
const SerialDevice *deviceOnRoute(const PortRoute &route, const QList<SerialDevice> &devices);

// Where port number leads: "/dev/ttyUSB0 (FT232R USB UART)", or that it reaches nothing and why,
// or that it leads to one of consoles; empty when nothing is known beyond the port's name.
QString portDestination(int number, const PortRoute &route, const QList<SerialDevice> &devices,
                        const SystemConsoles &consoles = {});

// What the drop-down of the port list shows for port number: "COM3 — /dev/ttyUSB0 (FT232R USB
// UART)": its name and portDestination().
QString describePort(int number, const PortRoute &route, const QList<SerialDevice> &devices,
                     const SystemConsoles &consoles = {});

// The serial devices that are present, phantom on-board names and the system's consoles left
// out. byIdDir is where the stable names are looked up, sysfsRoot what the system says of its
// ttys.
QList<SerialDevice> presentSerialDevices(const QString &byIdDir = QStringLiteral("/dev/serial/by-id"),
                                         const QString &sysfsRoot = QStringLiteral("/sys"));

// The link in byIdDir that leads to device, or empty.
QString stableDeviceName(const QString &device, const QString &byIdDir = QStringLiteral("/dev/serial/by-id"));

// Where the list of devices comes from: the system, or a fixed list in tests.
using DeviceLister = std::function<QList<SerialDevice>()>;
