#include "portnames.h"

#include "settingsfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kMappingGroup = QStringLiteral("ports");
const QString kOnBoardKey = QStringLiteral("onBoardPorts");

QString mappingPath(const QString &settingsDir)
{
    return QDir(settingsDir).filePath(QLatin1String(kPortMappingFileName));
}

// The device itself, links resolved, or empty when nothing is there.
QString existingDevice(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QString();
}

bool sameDevice(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString resolved = existingDevice(a);
    return !resolved.isEmpty() && resolved == existingDevice(b);
}

} // namespace

QString portName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

PortRoute routePort(int number, const QString &settingsDir)
{
    PortRoute route;
    if (number < 1)
        return route;
#ifdef Q_OS_WIN
    // A gateway assigned to n stands in for the system's COMn, as an adapter cannot.
    if (const std::optional<GatewayAddress> gateway = parseGatewayText(portMapping(settingsDir).value(number))) {
        route.via = PortRoute::Via::Gateway;
        route.named = gatewayDescription(*gateway);
        route.gateway = *gateway;
        return route;
    }
    route.via = PortRoute::Via::Native;
    route.named = route.device = portName(number);
    return route;
#else
    const QFileInfo entry(QDir(settingsDir).filePath(portName(number)));
    // isSymLink() sees a link whose target is gone; exists() alone would not.
    if (entry.isSymLink() || entry.exists()) {
        route.via = PortRoute::Via::Entry;
        route.named = entry.isSymLink() ? entry.symLinkTarget() : entry.absoluteFilePath();
        route.device = existingDevice(entry.absoluteFilePath());
        return route;
    }
    const QString mapped = portMapping(settingsDir).value(number);
    if (const std::optional<GatewayAddress> gateway = parseGatewayText(mapped)) {
        route.via = PortRoute::Via::Gateway;
        route.named = gatewayDescription(*gateway);
        route.gateway = *gateway;
        return route;
    }
    if (!mapped.isEmpty()) {
        route.via = PortRoute::Via::Mapping;
        route.named = mapped;
        route.device = existingDevice(mapped);
        return route;
    }
    if (!onBoardPortsEnabled(settingsDir)) {
        route.via = PortRoute::Via::Unrouted;
        return route;
    }
    route.via = PortRoute::Via::OnBoard;
    route.named = QStringLiteral("/dev/ttyS%1").arg(number - 1);
    route.device = existingDevice(route.named);
    return route;
#endif
}

QString portDeviceName(int number, const QString &settingsDir)
{
    return routePort(number, settingsDir).device;
}

bool portMappingSupported()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

QMap<int, QString> portMapping(const QString &settingsDir)
{
    QMap<int, QString> mapping;
    // Read once and kept until the file changes: the port list asks for every one of its items.
    const QString prefix = kMappingGroup + QLatin1String("/COM");
    const IniFileContent file = readIniFile(mappingPath(settingsDir));
    for (auto [key, value] : file.values.asKeyValueRange()) {
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        const int number = key.mid(prefix.size()).toInt(&ok);
        const QString device = value.toString();
        if (ok && number >= 1 && !device.isEmpty() && (portMappingSupported() || parseGatewayText(device)))
            mapping.insert(number, device);
    }
    return mapping;
}

bool onBoardPortsEnabled(const QString &settingsDir)
{
    return readIniFile(mappingPath(settingsDir)).values.value(kOnBoardKey, true).toBool();
}

bool setOnBoardPortsEnabled(const QString &settingsDir, bool enabled)
{
    return updateIniFile(mappingPath(settingsDir), [&](QSettings &file) {
        if (enabled)
            file.remove(kOnBoardKey);
        else
            file.setValue(kOnBoardKey, false);
    });
}

bool assignPortDevice(const QString &settingsDir, int number, const QString &device)
{
    if (number < 1 || (!portMappingSupported() && !device.isEmpty() && !parseGatewayText(device)))
        return false;
    const QMap<int, QString> mapping = portMapping(settingsDir);
    return updateIniFile(mappingPath(settingsDir), [&](QSettings &file) {
        file.beginGroup(kMappingGroup);
        if (!device.isEmpty()) {
            for (auto [other, otherDevice] : mapping.asKeyValueRange()) {
                if (other != number && sameDevice(otherDevice, device))
                    file.remove(portName(other));
            }
            file.setValue(portName(number), device);
        } else {
            file.remove(portName(number));
        }
        file.endGroup();
    });
}

QString settingsDirectory(const QString &programDir, const QString &configDir)
{
    const QString canonical = QFileInfo(programDir).canonicalFilePath();
    static const char *const systemPrefixes[] = { "/usr/", "/bin", "/sbin", "/lib" };
    bool installed = !QFileInfo(programDir).isWritable();
    for (const char *prefix : systemPrefixes)
        installed = installed || canonical.startsWith(QLatin1String(prefix));
    if (!installed)
        return programDir;
    QDir().mkpath(configDir);
    return configDir;
}
