#include "serialcommcontrol.h"

#include "serial/openfailure.h"
#include "serial/portnames.h"
#include "serial/reopenroute.h"
#include "serial/tcptransport.h"
#include "serial/windowsports.h"

#include <QStringList>

#include <utility>

SerialCommControl::SerialCommControl(const QString &settingsDir, QObject *parent)
    : CommControl(parent), m_settingsDir(settingsDir)
{
}

SerialCommControl::~SerialCommControl()
{
    closeLine();
}

void SerialCommControl::setCommPort(int number)
{
    if (number < 1)
        return;
    m_commPort = number;
    // A choice of the port, even of the same number: the port rule afresh at the next open.
    m_openedBy.reset();
}

int SerialCommControl::commPort() const
{
    return m_commPort;
}

std::optional<Win32SerialTransport::LineSettings> SerialCommControl::parseSettings(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return std::nullopt;
    bool ok = false;
    Win32SerialTransport::LineSettings line;
    line.rate = parts[0].trimmed().toInt(&ok);
    if (!ok || line.rate <= 0)
        return std::nullopt;
    const QString parity = parts[1].trimmed().toUpper();
    if (parity.size() != 1 || !QStringLiteral("NEOMS").contains(parity))
        return std::nullopt;
    line.parity = parity.at(0).toLatin1();
    line.dataBits = parts[2].trimmed().toInt(&ok);
    if (!ok || line.dataBits < 5 || line.dataBits > 8)
        return std::nullopt;
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        line.stopBits = 1;
    else if (stop == QLatin1String("2"))
        line.stopBits = 2;
    else
        return std::nullopt;
    return line;
}

bool SerialCommControl::setSettings(const QString &settings)
{
    const std::optional<Win32SerialTransport::LineSettings> line = parseSettings(settings);
    if (!line)
        return false;
    m_settingsText = settings;
    m_line = *line;
    // A gateway's serial side is set at the gateway; the rate is kept for comm.set. An open port
    // takes the new rate at once.
    if (m_serial && m_serial->isOpen()) {
        const QString name = m_portPath;
        closeLine();
        m_serial = new Win32SerialTransport(this);
        attach(m_serial);
        if (!m_serial->open(name, m_line))
            lineFailed(m_serial->errorText());
    }
    return true;
}

QString SerialCommControl::settings() const
{
    return m_settingsText;
}

bool SerialCommControl::portOpen() const
{
    if (m_gateway)
        return m_gateway->isOpen();
    return m_serial && m_serial->isOpen();
}

bool SerialCommControl::isModbusTcp() const
{
    return m_gateway && m_gatewayAddress.protocol == GatewayAddress::Protocol::ModbusTcp;
}

void SerialCommControl::attach(ByteTransport *line)
{
    connect(line, &ByteTransport::received, this, &SerialCommControl::onReceived);
}

void SerialCommControl::closeLine()
{
    // Never under its own signal: a line goes once control is back in the event loop.
    for (ByteTransport *line : { static_cast<ByteTransport *>(m_serial), static_cast<ByteTransport *>(m_gateway) }) {
        if (!line)
            continue;
        line->disconnect(this);
        if (auto *serial = qobject_cast<Win32SerialTransport *>(line))
            serial->close();
        line->deleteLater();
    }
    m_serial = nullptr;
    m_gateway = nullptr;
    m_input.clear();
}

void SerialCommControl::setPortOpen(bool open)
{
    if (!open) {
        closeLine();
        return;
    }
    if (portOpen())
        return;
    PortRoute route;
    if (m_devicePath.isEmpty()) {
        route = routePort(m_commPort, m_settingsDir);
    } else {
        route.via = PortRoute::Via::Direct;
        route.named = route.device = m_devicePath;
    }
    if (m_openedBy) {
        // A lost port comes back only the way it was opened.
        const Reopening again = reopenRoute(m_commPort, *m_openedBy, route);
        if (!again.reason.isEmpty()) {
            closeLine();
            reportOpenAttempt(again.reason);
            return;
        }
        route = again.route;
    }
    if (route.isGateway()) {
        if (m_gateway && m_gatewayAddress == route.gateway) {
            m_gateway->open(); // connecting again after a loss
            return;
        }
        closeLine();
        m_gatewayAddress = route.gateway;
        m_lossRaised = false;
        m_openedBy = route;
        m_gateway = new TcpTransport(route.gateway.host, route.gateway.port, this);
        attach(m_gateway);
        connect(m_gateway, &TcpTransport::opened, this, [this] {
            m_lossRaised = false;
            reportOpenAttempt({});
        });
        connect(m_gateway, &TcpTransport::failed, this, &SerialCommControl::lineFailed);
        connect(m_gateway, &ByteTransport::lost, this, [this] { lineFailed(m_gateway->lostText()); });
        m_gateway->open();
        return;
    }
    closeLine();
    if (!route.reachesDevice()) {
        reportOpenAttempt(openFailureText(diagnoseOpenFailure(m_commPort, route, 2 /* ERROR_FILE_NOT_FOUND */, {})));
        return;
    }
    m_serial = new Win32SerialTransport(this);
    m_portPath = route.device;
    attach(m_serial);
    // As on Linux: the loss is raised, and the next open says why, if it fails.
    connect(m_serial, &ByteTransport::lost, this, &SerialCommControl::raisePortLost);
    if (!m_serial->open(route.device, m_line)) {
        const QString reason = openFailureText(
            diagnoseOpenFailure(m_commPort, route, int(m_serial->systemError()), m_serial->errorText()));
        closeLine();
        reportOpenAttempt(reason);
        return;
    }
    m_openedBy = route;
    m_lossRaised = false;
    reportOpenAttempt({});
}

void SerialCommControl::onReceived(const QByteArray &bytes)
{
    m_input += bytes;
    emit bytesArrived();
    if (m_rThreshold > 0 && m_input.size() >= m_rThreshold) {
        m_event = EventReceive;
        emit OnComm();
    }
}

// The reason is said after every failed attempt; the loss is raised once, so whoever listens tries
// again (the next request, the master's reconnect) without a notification per attempt.
void SerialCommControl::lineFailed(const QString &reason)
{
    m_input.clear();
    reportOpenAttempt(reason);
    if (!std::exchange(m_lossRaised, true))
        raisePortLost();
}

void SerialCommControl::raisePortLost()
{
    m_input.clear();
    if (m_serial && !m_serial->isOpen())
        closeLine();
    m_event = EventPortLost;
    QMetaObject::invokeMethod(this, &CommControl::OnComm, Qt::QueuedConnection);
}

void SerialCommControl::setInBufferCount(int count)
{
    if (count != 0)
        return;
    m_input.clear();
    if (m_gateway)
        m_gateway->discardInput();
    if (m_serial)
        m_serial->discardInput();
}

void SerialCommControl::setOutBufferCount(int count)
{
    // Frames are handed to the driver whole as they are written; nothing waits here to be dropped.
    Q_UNUSED(count);
}

void SerialCommControl::setInputLen(int length)
{
    if (length >= 0)
        m_inputLen = length;
}

void SerialCommControl::setInputMode(int mode)
{
    // Only byte mode is ever used.
    Q_UNUSED(mode);
}

void SerialCommControl::setRThreshold(int count)
{
    if (count >= 0)
        m_rThreshold = count;
}

int SerialCommControl::rThreshold() const
{
    return m_rThreshold;
}

void SerialCommControl::setSThreshold(int count)
{
    Q_UNUSED(count);
}

void SerialCommControl::setOutput(QByteArrayView bytes)
{
    if (m_gateway)
        m_gateway->write(bytes);
    else if (m_serial && m_serial->isOpen())
        m_serial->write(bytes);
}

QByteArray SerialCommControl::input()
{
    if (m_inputLen == 0 || m_inputLen >= m_input.size())
        return std::exchange(m_input, {});
    const QByteArray taken = m_input.first(m_inputLen);
    m_input.remove(0, m_inputLen);
    return taken;
}

int SerialCommControl::commEvent() const
{
    return m_event;
}

int SerialCommControl::inBufferCount() const
{
    return int(m_input.size());
}
