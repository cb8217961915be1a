#include "gateway.h"

#include <QRegularExpression>

namespace {

constexpr QStringView kRtuScheme = u"rtu-tcp://";
constexpr QStringView kModbusScheme = u"modbus-tcp://";

} // namespace

bool parseHostAndPort(QStringView text, QString *host, quint16 *port)
{
    static const QRegularExpression form(
        QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([A-Za-z0-9_][A-Za-z0-9._-]*)):(\\d{1,5})$"));
    const QRegularExpressionMatch match = form.match(text.toString());
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const int number = match.captured(3).toInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return false;
    *host = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    *port = quint16(number);
    return true;
}

std::optional<GatewayAddress> parseGatewayText(QStringView text)
{
    GatewayAddress gateway;
    QStringView rest;
    if (text.startsWith(kRtuScheme)) {
        gateway.protocol = GatewayAddress::Protocol::RtuOverTcp;
        rest = text.mid(kRtuScheme.size());
    } else if (text.startsWith(kModbusScheme)) {
        gateway.protocol = GatewayAddress::Protocol::ModbusTcp;
        rest = text.mid(kModbusScheme.size());
    } else {
        return std::nullopt;
    }
    if (!parseHostAndPort(rest, &gateway.host, &gateway.port))
        return std::nullopt;
    return gateway;
}

QString gatewayText(const GatewayAddress &gateway)
{
    const QStringView scheme = gateway.protocol == GatewayAddress::Protocol::ModbusTcp ? kModbusScheme : kRtuScheme;
    return scheme.toString() + gatewayEndpoint(gateway);
}

QString gatewayEndpoint(const GatewayAddress &gateway)
{
    return gateway.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(gateway.host).arg(gateway.port)
                                                   : QStringLiteral("%1:%2").arg(gateway.host).arg(gateway.port);
}

QString gatewayDescription(const GatewayAddress &gateway)
{
    return QStringLiteral("%1 (%2)").arg(gatewayEndpoint(gateway),
                                         gateway.protocol == GatewayAddress::Protocol::ModbusTcp
                                             ? QStringLiteral("Modbus TCP") : QStringLiteral("RTU over TCP"));
}
