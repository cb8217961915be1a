#include "serialdevices.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

// The devices as QSerialPortInfo lists them, with what sysfs and /dev/serial/by-id add.

namespace {

QString readSysfsLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine(64)).trimmed();
}

} // namespace

QList<SerialDevice> presentSerialDevices(const QString &byIdDir, const QString &sysfsRoot)
{
    const SystemConsoles consoles = SystemConsoles::read(sysfsRoot);
    QList<SerialDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialDevice device;
        device.location = info.systemLocation();
        device.description = info.description();
        device.manufacturer = info.manufacturer();
        device.serialNumber = info.serialNumber();
        device.usb = info.hasVendorIdentifier();
        const QString sysfs = sysfsRoot + QStringLiteral("/class/tty/") + info.portName();
        bool ok = false;
        const int type = readSysfsLine(sysfs + QStringLiteral("/type")).toInt(&ok);
        device.uartType = ok ? type : -1;
        device.driver = QFileInfo(QFileInfo(sysfs + QStringLiteral("/device/driver")).symLinkTarget()).fileName();
        device.stableName = stableDeviceName(device.location, byIdDir);
        if (!isPhantomPort(device) && !consoles.contains(device.location))
            devices << device;
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice &a, const SerialDevice &b) { return a.location < b.location; });
    return devices;
}
