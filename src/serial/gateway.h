#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// A network address that stands in for a serial adapter: a transparent serial server (RTU frames
// as they are) or a Modbus TCP gateway (MBAP frames, no CRC).
struct GatewayAddress
{
    enum class Protocol : quint8 { RtuOverTcp, ModbusTcp };

    QString host;
    quint16 port = 0;
    Protocol protocol = Protocol::RtuOverTcp;

    friend bool operator==(const GatewayAddress &, const GatewayAddress &) = default;
};

// HOST:PORT or [IPV6]:PORT, port 1-65535; a host of letters, digits, '.', '-' and '_', not led by
// '-' (or an IPv6 address in brackets): nothing that could be read as a path or an option.
bool parseHostAndPort(QStringView text, QString *host, quint16 *port);

// How ports.ini keeps a gateway: "rtu-tcp://127.0.0.1:4001", "modbus-tcp://[::1]:502".
std::optional<GatewayAddress> parseGatewayText(QStringView text);
QString gatewayText(const GatewayAddress &gateway);

// "127.0.0.1:4001"; an IPv6 host in brackets.
QString gatewayEndpoint(const GatewayAddress &gateway);
// "127.0.0.1:4001 (RTU over TCP)", as the port list and the mapping show it.
QString gatewayDescription(const GatewayAddress &gateway);
