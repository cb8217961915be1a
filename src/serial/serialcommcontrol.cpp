#include "serialcommcontrol.h"

#include "openfailure.h"
#include "portnames.h"
#include "reopenroute.h"
#include "systemconsoles.h"
#include "tcptransport.h"

#include <QStringList>

#include <utility>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#endif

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

SerialCommControl::SerialCommControl(const QString &settingsDir, QObject *parent)
    : CommControl(parent), m_settingsDir(settingsDir), m_port(this)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialCommControl::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialCommControl::onError);
}

SerialCommControl::~SerialCommControl() = default;

void SerialCommControl::GatewayDeleter::operator()(TcpTransport *transport) const
{
    // Never under its own signal: the socket goes once control is back in the event loop (or with
    // this facility, its parent).
    transport->disconnect();
    transport->deleteLater();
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

bool SerialCommControl::parseSettings(const QString &text, LineSettings *out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    bool ok = false;
    LineSettings line;
    line.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || line.baud <= 0)
        return false;
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        line.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        line.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        line.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        line.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        line.parity = QSerialPort::SpaceParity;
    else
        return false;
    const int data = parts[2].trimmed().toInt(&ok);
    if (!ok || data < 5 || data > 8)
        return false;
    line.dataBits = QSerialPort::DataBits(data);
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        line.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        line.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        line.stopBits = QSerialPort::TwoStop;
    else
        return false;
    *out = line;
    return true;
}

bool SerialCommControl::setSettings(const QString &settings)
{
    LineSettings line;
    if (!parseSettings(settings, &line))
        return false;
    m_settingsText = settings;
    m_line = line;
    // A gateway's serial side is set at the gateway; the rate is kept for comm.set.
    if (m_port.isOpen())
        applyLineSettings();
    return true;
}

QString SerialCommControl::settings() const
{
    return m_settingsText;
}

void SerialCommControl::applyLineSettings()
{
    // A pseudo-terminal takes only 8N1 and no custom rates; what the line refuses stays as it
    // was, and the port stays usable.
    m_port.setBaudRate(m_line.baud);
    m_port.setDataBits(m_line.dataBits);
    m_port.setParity(m_line.parity);
    m_port.setStopBits(m_line.stopBits);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
}

bool SerialCommControl::portOpen() const
{
    return m_gateway ? m_gateway->isOpen() : m_port.isOpen();
}

bool SerialCommControl::isModbusTcp() const
{
    return m_gateway && m_gatewayAddress.protocol == GatewayAddress::Protocol::ModbusTcp;
}

void SerialCommControl::setPortOpen(bool open)
{
    if (!open) {
        closeGateway();
        if (m_port.isOpen())
            m_port.close();
        return;
    }
    if (m_port.isOpen())
        return;
    PortRoute route = m_devicePath.isEmpty() ? routePort(m_commPort, m_settingsDir) : directRoute(m_devicePath);
    if (m_openedBy) {
        const Reopening again = reopenRoute(m_commPort, *m_openedBy, route);
        if (!again.reason.isEmpty()) {
            closeGateway();
            reportOpenAttempt(again.reason);
            return;
        }
        route = again.route;
    }
    if (route.isGateway()) {
        m_openedBy = route;
        openGateway(route.gateway);
        return;
    }
    closeGateway();
    if (!route.reachesDevice()) {
        // A link or an adapter that is gone opens nothing, never the next device in the rule.
        reportOpenAttempt(openFailureText(diagnoseOpenFailure(m_commPort, route, QSerialPort::DeviceNotFoundError, {})));
        return;
    }
    if (SystemConsoles::read(m_sysfsRoot).contains(route.device)) {
        // Requests written there would land among the kernel's messages and a login prompt.
        OpenFailure failure;
        failure.cause = OpenFailure::Cause::SystemConsole;
        failure.port = m_commPort;
        failure.via = route.via;
        failure.device = route.device;
        reportOpenAttempt(openFailureText(failure));
        return;
    }
    m_port.setPortName(route.device);
    // DTR and RTS are left alone: a pseudo-terminal refuses them, and Modbus needs neither.
    if (!m_port.open(QIODevice::ReadWrite)) {
        reportOpenAttempt(openFailureText(diagnoseOpenFailure(m_commPort, route, m_port.error(), m_port.errorString())));
        return;
    }
    applyLineSettings();
    m_openedBy = route;
    reportOpenAttempt({});
}

void SerialCommControl::openGateway(const GatewayAddress &gateway)
{
    if (m_gateway && m_gatewayAddress != gateway)
        closeGateway();
    if (!m_gateway) {
        m_gatewayAddress = gateway;
        m_gatewayLossRaised = false;
        m_gateway.reset(new TcpTransport(gateway.host, gateway.port, this));
        connect(m_gateway.get(), &TcpTransport::opened, this, [this] {
            m_gatewayLossRaised = false;
            reportOpenAttempt({});
        });
        connect(m_gateway.get(), &TcpTransport::failed, this, &SerialCommControl::gatewayFailed);
        connect(m_gateway.get(), &ByteTransport::lost, this, [this] { gatewayFailed(m_gateway->lostText()); });
        connect(m_gateway.get(), &ByteTransport::received, this, [this](const QByteArray &bytes) {
            m_gatewayInput += bytes;
            emit bytesArrived();
            if (m_rThreshold > 0 && m_gatewayInput.size() >= m_rThreshold) {
                m_event = EventReceive;
                emit OnComm();
            }
        });
    }
    // Already connected or connecting: nothing more to do.
    m_gateway->open();
}

void SerialCommControl::closeGateway()
{
    m_gateway.reset();
    m_gatewayInput.clear();
}

// The reason is said after every failed attempt; the loss is raised once, so whoever listens tries
// again (the next request, the master's reconnect) without a notification per attempt.
void SerialCommControl::gatewayFailed(const QString &reason)
{
    m_gatewayInput.clear();
    reportOpenAttempt(reason);
    if (!std::exchange(m_gatewayLossRaised, true))
        raisePortLost();
}

void SerialCommControl::raisePortLost()
{
    m_event = EventPortLost;
    QMetaObject::invokeMethod(this, &CommControl::OnComm, Qt::QueuedConnection);
}

// Bytes the driver holds that the port has not read yet.
qint64 SerialCommControl::driverHeldBytes() const
{
#ifdef Q_OS_UNIX
    int held = 0;
    if (::ioctl(int(m_port.handle()), FIONREAD, &held) == 0)
        return held;
#endif
    return -1; // unknown
}

void SerialCommControl::setInBufferCount(int count)
{
    if (count == 0 && m_gateway) {
        m_gatewayInput.clear();
        m_gateway->discardInput();
        return;
    }
    if (count != 0 || !m_port.isOpen())
        return;
    // Discarding in the driver waits for the terminal layer's pending work, a switch to a kernel
    // thread and back; three times an exchange that was a good part of a loop's cost. Where the
    // driver holds nothing, dropping what the port has read already is all there is to discard.
    if (driverHeldBytes() != 0)
        m_port.clear(QSerialPort::Input);
    if (m_port.bytesAvailable() > 0)
        m_port.readAll();
}

void SerialCommControl::setOutBufferCount(int count)
{
    if (count == 0 && m_port.isOpen())
        m_port.clear(QSerialPort::Output);
}

void SerialCommControl::setInputLen(int length)
{
    if (length >= 0)
        m_inputLen = length;
}

void SerialCommControl::setInputMode(int mode)
{
    // Only byte mode is ever used; text mode would change nothing on the wire anyway.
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
    if (m_gateway) {
        m_gateway->write(bytes);
        return;
    }
    if (!m_port.isOpen())
        return;
    m_port.write(bytes.data(), bytes.size());
    // Hand the bytes to the driver now rather than on the next pass of the event loop.
    m_port.flush();
}

QByteArray SerialCommControl::input()
{
    if (m_gateway) {
        if (m_inputLen == 0 || m_inputLen >= m_gatewayInput.size())
            return std::exchange(m_gatewayInput, {});
        const QByteArray taken = m_gatewayInput.first(m_inputLen);
        m_gatewayInput.remove(0, m_inputLen);
        return taken;
    }
    if (!m_port.isOpen())
        return {};
    // readAll() and read() hand back the port's whole read chunk (16 KiB) however few bytes it
    // holds; a reply is kept for as long as the traffic log keeps its frame, so it keeps only
    // its own bytes.
    QByteArray bytes = m_inputLen == 0 ? m_port.readAll() : m_port.read(m_inputLen);
    bytes.squeeze();
    return bytes;
}

int SerialCommControl::commEvent() const
{
    return m_event;
}

int SerialCommControl::inBufferCount() const
{
    if (m_gateway)
        return int(m_gatewayInput.size());
    return m_port.isOpen() ? int(m_port.bytesAvailable()) : 0;
}

void SerialCommControl::onReadyRead()
{
    emit bytesArrived();
    if (m_rThreshold > 0 && m_port.bytesAvailable() >= m_rThreshold) {
        m_event = EventReceive;
        emit OnComm();
    }
}

void SerialCommControl::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        break;
    default:
        // NoError comes with every open; a refused DTR/RTS or an unsupported setting leaves the
        // port working.
        return;
    }
    if (!m_port.isOpen())
        return;
    // Qt repeats a read error as fast as it can while the device is gone; closing here ends that,
    // and the window hears of it once, after this slot has returned.
    m_port.close();
    raisePortLost();
}
