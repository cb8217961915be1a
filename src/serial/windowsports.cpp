/*
 * Converts between Windows port names, numbers, device paths and labels, and merges two lists of
 * ports into one. windowsPortNumber is the single parser: paths and merged lists go through it, so
 * a name it refuses yields an empty path and no list entry. Merging is keyed on the number, which
 * makes differently spelled names of one port meet.
 */
#include "windowsports.h"

#include "serialdevices.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>

namespace {

struct PortTexts
{
    Q_DECLARE_TR_FUNCTIONS(WindowsPorts)
};

} // namespace

std::optional<int> windowsPortNumber(const QString &name)
{
    // The first digit cannot be 0, so "COM0" and "COM03" are refused. Three digits at most keep
    // toInt() in range; 256 to 999 pass here and fall to the check below.
    static const QRegularExpression pattern(QStringLiteral(R"(^(?:\\\\\.\\)?COM([1-9][0-9]{0,2})$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const int number = match.captured(1).toInt();
    if (number > 255)
        return std::nullopt;
    return number;
}

QString windowsPortPath(const QString &name)
{
    const std::optional<int> number = windowsPortNumber(name);
    return number ? QStringLiteral("\\\\.\\COM%1").arg(*number) : QString();
}

QString windowsPortLabel(int number, const QString &friendlyName, bool present)
{
    const QString port = QStringLiteral("COM%1").arg(number);
    if (!present)
        return PortTexts::tr("%1（不存在）").arg(port);
    const QString name = friendlyName.trimmed();
    if (name.isEmpty())
        return port;
    // The opening bracket is part of the comparison, so "X (COM13)" does not count as ending in
    // "(COM3)".
    if (name.endsWith(QStringLiteral("(%1)").arg(port), Qt::CaseInsensitive))
        return name;
    return QStringLiteral("%1 (%2)").arg(name, port);
}

PortRoute windowsPortRoute(int number, const QString &assigned)
{
    PortRoute route;
    if (number < 1)
        return route;
    if (const std::optional<GatewayAddress> gateway = parseGatewayText(assigned)) {
        route.via = PortRoute::Via::Gateway;
        route.named = gatewayDescription(*gateway);
        route.gateway = *gateway;
        return route;
    }
    route.via = PortRoute::Via::Native;
    route.named = route.device = portName(number);
    return route;
}

QList<SerialDevice> windowsPortDevices(const QList<SerialDevice> &listed, const QList<WindowsPortEntry> &described)
{
    QMap<int, SerialDevice> byNumber;
    for (const SerialDevice &device : listed) {
        // The first device listed for a number is kept, later ones with the same number are
        // dropped.
        if (const std::optional<int> number = windowsPortNumber(device.location); number && !byNumber.contains(*number)) {
            SerialDevice kept = device;
            kept.location = portName(*number);
            byNumber.insert(*number, kept);
        }
    }
    for (const WindowsPortEntry &entry : described) {
        const std::optional<int> number = windowsPortNumber(entry.port.trimmed());
        if (!number)
            continue;
        // operator[] adds an empty device when only the device manager knows the port. Texts
        // already listed win; the entry just fills the gaps.
        SerialDevice &device = byNumber[*number];
        device.location = portName(*number);
        if (device.description.isEmpty())
            device.description = entry.friendlyName.trimmed();
        if (device.manufacturer.isEmpty())
            device.manufacturer = entry.manufacturer.trimmed();
    }
    return byNumber.values();
}
