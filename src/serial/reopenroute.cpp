#include "reopenroute.h"

#include <QCoreApplication>

Reopening reopenRoute(int number, const PortRoute &openedBy, const PortRoute &now)
{
    const QString port = portName(number);
    switch (openedBy.via) {
    case PortRoute::Via::Entry:
        // The link itself may lead somewhere new (a simulator started again); a dangling one
        // fails with its own reason.
        if (now.via == PortRoute::Via::Entry)
            return { now, {} };
        return { {}, QCoreApplication::translate("Reopening", "%1 未重新打开：它经由的链接 %1 已不存在（原指向 %2），不会改开其他设备").arg(port, openedBy.named) };
    case PortRoute::Via::Mapping:
        if (now.via == PortRoute::Via::Mapping && now.named == openedBy.named)
            return { now, {} };
        if (now.via == PortRoute::Via::Entry || now.via == PortRoute::Via::Gateway)
            break;
        return { {}, QCoreApplication::translate("Reopening", "%1 未重新打开：它经由的适配器 %2 已不再分配给它，不会改开其他设备").arg(port, openedBy.named) };
    case PortRoute::Via::Gateway:
        if (now.via == PortRoute::Via::Gateway && now.gateway == openedBy.gateway)
            return { now, {} };
        break;
    case PortRoute::Via::OnBoard:
    case PortRoute::Via::Native:
    case PortRoute::Via::Direct:
        if (now.via == openedBy.via && now.named == openedBy.named)
            return { now, {} };
        break;
    case PortRoute::Via::Nothing:
    case PortRoute::Via::Unrouted:
        return { now, {} };
    }
    return { {}, QCoreApplication::translate("Reopening", "%1 未重新打开：它现在通往 %2，不是打开时的 %3；在“串口号”中重新选择 %1 即按新的通路打开")
                     .arg(port, now.isGateway() ? gatewayText(now.gateway) : now.named,
                          openedBy.isGateway() ? gatewayText(openedBy.gateway) : openedBy.named) };
}
