#include "portnames.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The device itself, links resolved, or empty when nothing is there.
QString existingDevice(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QString();
}

} // namespace

PortRoute routePort(int number, const QString &settingsDir)
{
    PortRoute route;
    if (number < 1)
        return route;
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
}

bool portMappingSupported()
{
    return true;
}

QString settingsDirectory(const QString &programDir, const QString &configDir)
{
    static const QStringList systemFolders{ QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin"),
                                            QStringLiteral("/lib"), QStringLiteral("/lib32"), QStringLiteral("/lib64") };
    const QString canonical = QFileInfo(programDir).canonicalFilePath();
    const bool installed = isInsideFolder(canonical, systemFolders, Qt::CaseSensitive);
    const QString chosen = chooseSettingsDirectory(programDir, QFileInfo(programDir).isWritable(), installed, configDir);
    if (chosen == configDir)
        QDir().mkpath(configDir);
    return chosen;
}
