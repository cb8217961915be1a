#include "commcontrol.h"

#include "openfailure.h"
#include "reopenroute.h"
#include "systemconsoles.h"
#include "tcptransport.h"
#include "transportlog.h"


#include <utility>

namespace {

PortRoute directRoute(const QString &path)
{
    PortRoute route;
    route.via = PortRoute::Via::Direct;
    route.named = path;
    route.device = path;
    return route;
}

} // namespace

CommControl::CommControl(const QString &settingsDir, QObject *parent) : ByteTransport(parent), m_settingsDir(settingsDir)
{
    // Every line of the settings directory drives RTS and DTR as chosen there, a scan's too.
    m_line.direction = readDirectionControl(settingsDir);
}

CommControl::CommControl(LineOpener opener, QObject *parent) : ByteTransport(parent), m_opener(std::move(opener))
{
}

CommControl::~CommControl() = default;

void CommControl::TransportDeleter::operator()(ByteTransport *transport) const
{
    // Never under its own signal: it goes once control is back in the event loop (or with the
    // front, its parent).
    transport->disconnect();
    transport->close();
    transport->deleteLater();
}

void CommControl::setCommPort(int number)
{
    if (number < 1)
        return;
    m_commPort = number;
    // A choice of the port, even of the same number: the port rule afresh at the next open.
    m_openedBy.reset();
}

bool CommControl::setSettings(const QString &settings)
{
    LineSettings line = m_line;
    if (!LineSettings::parse(settings, &line))
        return false;
    m_settingsText = settings;
    m_line = line;
    // A gateway's serial side is set at the gateway; the rate is kept for comm.set.
    if (auto *serial = qobject_cast<SerialTransport *>(m_transport.get()))
        return serial->setLineSettings(line);
    return true;
}

bool CommControl::portOpen() const
{
    return m_transport && m_transport->isOpen();
}

void CommControl::setPortOpen(bool open)
{
    if (!open) {
        if (m_transport) {
            m_transport->close();
            // A close that did not take effect leaves the port open, and said so.
            if (!m_transport->isOpen())
                dropTransport();
        }
        return;
    }
    if (portOpen())
        return;
    adopt(m_opener ? m_opener(m_commPort, m_line) : openByRoute(m_commPort, m_line));
}

CommControl::Line CommControl::openByRoute(int commPort, const LineSettings &settings)
{
    PortRoute route = m_devicePath.isEmpty() ? routePort(commPort, m_settingsDir) : directRoute(m_devicePath);
    Line line;
    if (m_openedBy) {
        const Reopening again = reopenRoute(commPort, *m_openedBy, route);
        if (!again.reason.isEmpty()) {
            line.failure = again.reason;
            return line;
        }
        route = again.route;
    }
    if (route.isGateway()) {
        m_openedBy = route;
        line.modbusTcp = route.gateway.protocol == GatewayAddress::Protocol::ModbusTcp;
        // Still connecting to the same gateway: that attempt goes on.
        if (m_transport && m_route == route) {
            static_cast<TcpTransport *>(m_transport.get())->open();
            return line;
        }
        auto tcp = std::make_unique<TcpTransport>(route.gateway.host, route.gateway.port);
        TcpTransport *raw = tcp.get();
        connect(raw, &TcpTransport::opened, this, &CommControl::onOpened);
        connect(raw, &TcpTransport::failed, this, &CommControl::onFailed);
        connect(raw, &ByteTransport::lost, this, [this, raw] { onFailed(raw->lostText()); });
        m_route = route;
        line.transport = std::move(tcp);
        raw->open();
        return line;
    }
    m_route = route;
    if (!route.reachesDevice()) {
        // A link or an adapter that is gone opens nothing, never the next device in the rule.
        line.failure = openFailureText(diagnoseOpenFailure(commPort, route, kOpenErrorNoDevice, {}));
        return line;
    }
    if (SystemConsoles::read(m_sysfsRoot).contains(route.device)) {
        // Requests written there would land among the kernel's messages and a login prompt.
        OpenFailure failure;
        failure.cause = OpenFailure::Cause::SystemConsole;
        failure.port = commPort;
        failure.via = route.via;
        failure.device = route.device;
        line.failure = openFailureText(failure);
        return line;
    }
    std::unique_ptr<SerialTransport> serial = createSerialTransport();
    if (!serial->open(route.device, settings)) {
        line.failure = openFailureText(diagnoseOpenFailure(commPort, route, serial->openError(), serial->openErrorText()));
        return line;
    }
    m_openedBy = route;
    line.transport = std::move(serial);
    return line;
}

void CommControl::adopt(Line line)
{
    m_modbusTcp = line.modbusTcp;
    if (!line.transport) {
        // A gateway still connecting keeps its transport and says later how it went.
        if (m_transport && line.failure.isEmpty())
            return;
        dropTransport();
        reportOpenAttempt(line.failure);
        return;
    }
    dropTransport();
    m_wasOpen = false;
    m_transport.reset(line.transport.release());
    m_transport->setParent(this);
    connect(m_transport.get(), &ByteTransport::received, this, &ByteTransport::received);
    if (!qobject_cast<TcpTransport *>(m_transport.get())) {
        connect(m_transport.get(), &ByteTransport::lost, this, [this] {
            m_lost = true;
            qCDebug(lcTransport) << "port" << m_commPort << "lost";
            emit lost();
        });
    }
    emit lineChosen();
    if (m_transport->isOpen())
        onOpened();
}

void CommControl::dropTransport()
{
    m_transport.reset();
}

void CommControl::onOpened()
{
    m_lost = false;
    m_wasOpen = true;
    m_lossRaised = false;
    qCDebug(lcTransport) << "port" << m_commPort << "open" << (m_modbusTcp ? "(Modbus TCP)" : "");
    reportOpenAttempt({});
    emit reopened();
}

// The reason is said after every failed attempt; the loss is raised once, so whoever listens tries
// again (the next request, the master's reconnect) without a notification per attempt.
void CommControl::onFailed(const QString &reason)
{
    qCDebug(lcTransport) << "port" << m_commPort << "connection failed:" << reason;
    reportOpenAttempt(reason);
    if (!std::exchange(m_lossRaised, true)) {
        m_lost = true;
        QMetaObject::invokeMethod(this, &ByteTransport::lost, Qt::QueuedConnection);
    }
}

void CommControl::reportOpenAttempt(const QString &reason)
{
    m_openFailure = reason;
    emit openAttempted(reason);
}

void CommControl::write(QByteArrayView frame)
{
    if (portOpen())
        m_transport->write(frame);
}

void CommControl::discardInput()
{
    if (m_transport)
        m_transport->discardInput();
}
