#include "serialdevices.h"

#include "windowsports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The translation context of the texts below.
struct DeviceTexts
{
    Q_DECLARE_TR_FUNCTIONS(SerialDevices)
};

// 8250 is the legacy PC UART driver that registers a name for every possible port, present or not.
bool isLegacyPlaceholderDriver(const QString &driver)
{
    return driver == QLatin1String("serial8250");
}


} // namespace

bool isPhantomPort(const SerialDevice &device)
{
    if (device.uartType == 0)
        return true;
    const bool known = device.usb || !device.description.isEmpty() || !device.manufacturer.isEmpty();
    return device.uartType < 0 && !known && isLegacyPlaceholderDriver(device.driver);
}

QString keptName(const SerialDevice &device)
{
    return device.stableName.isEmpty() ? device.location : device.stableName;
}

QString adapterSummary(const SerialDevice &device)
{
    QStringList parts;
    for (const QString &part : { device.description, device.manufacturer, device.serialNumber }) {
        const QString text = part.trimmed();
        if (!text.isEmpty() && !parts.contains(text, Qt::CaseInsensitive))
            parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

const SerialDevice *deviceOnRoute(const PortRoute &route, const QList<SerialDevice> &devices)
{
    if (!route.reachesDevice())
        return nullptr;
    for (const SerialDevice &device : devices) {
        const bool byLocation = device.location == route.device || device.location == route.named;
        const bool byStableName = !device.stableName.isEmpty() && device.stableName == route.named;
        if (byLocation || byStableName)
            return &device;
    }
    return nullptr;
}

QString portDestination(int number, const PortRoute &route, const QList<SerialDevice> &devices,
                        const SystemConsoles &consoles)
{
    if (route.reachesDevice() && consoles.contains(route.device))
        return DeviceTexts::tr("%1（系统控制台，不使用）").arg(route.device);
    const SerialDevice *device = deviceOnRoute(route, devices);
    const QString summary = device ? adapterSummary(*device) : QString();

    switch (route.via) {
    case PortRoute::Via::Nothing:
        return {};
    case PortRoute::Via::Native:
        return device ? summary : DeviceTexts::tr("未检测到此端口");
    case PortRoute::Via::Direct:
    case PortRoute::Via::Entry:
        if (!route.reachesDevice())
            return DeviceTexts::tr("无设备：链接 %1 指向的 %2 不存在").arg(portName(number), route.named);
        break;
    case PortRoute::Via::Mapping:
        if (!route.reachesDevice())
            return DeviceTexts::tr("无设备：分配的适配器 %1 未插上").arg(route.named);
        break;
    case PortRoute::Via::Unrouted:
        return DeviceTexts::tr("无设备：未分配适配器（板载串口已关闭）");
    case PortRoute::Via::Gateway:
        return route.named;
    case PortRoute::Via::OnBoard:
        if (!route.reachesDevice())
            return DeviceTexts::tr("无设备：没有 %1").arg(route.named);
        // The kernel keeps a name for every possible on-board port; only a listed one has a UART.
        if (!device)
            return DeviceTexts::tr("%1（未检测到此串口）").arg(route.device);
        break;
    }
    if (summary.isEmpty())
        return route.device;
    return QStringLiteral("%1 (%2)").arg(route.device, summary);
}

QString describePort(int number, const PortRoute &route, const QList<SerialDevice> &devices,
                     const SystemConsoles &consoles)
{
    // As the device manager names it: "USB-SERIAL CH340 (COM3)".
    if (route.via == PortRoute::Via::Native) {
        const SerialDevice *device = deviceOnRoute(route, devices);
        return windowsPortLabel(number, device ? device->description : QString(), device != nullptr);
    }
    const QString destination = portDestination(number, route, devices, consoles);
    return destination.isEmpty() ? portName(number) : QStringLiteral("%1 — %2").arg(portName(number), destination);
}

QString stableDeviceName(const QString &device, const QString &byIdDir)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QFileInfoList links = QDir(byIdDir).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.absoluteFilePath();
    }
    return {};
}
