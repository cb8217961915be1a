#include "reachableports.h"

#include <algorithm>

QList<ReachablePort> reachablePorts(const QString &settingsDir, const QList<SerialDevice> &present, int highest,
                                    const SystemConsoles &consoles)
{
    const auto isPresent = [&present](const QString &device) {
        return std::any_of(present.cbegin(), present.cend(),
                           [&device](const SerialDevice &each) { return each.location == device; });
    };
    QList<ReachablePort> ports;
    for (int n = 1; n <= highest; ++n) {
        const PortRoute route = routePort(n, settingsDir);
        if (route.isGateway()) {
            ports.append({ n, route.named, true });
            continue;
        }
        if (!route.reachesDevice() || consoles.contains(route.device))
            continue;
        const bool chosenByOperator = route.via == PortRoute::Via::Entry || route.via == PortRoute::Via::Mapping;
        if (chosenByOperator || isPresent(route.device))
            ports.append({ n, route.device });
    }
    return ports;
}
