#include "sensorscanner.h"

#include "master/modbusmaster.h"

#include "serial/commcontrol.h"

#include <QTimer>

SensorScanner::SensorScanner(FacilityFactory makeFacility, QObject *parent)
    : QObject(parent), m_makeFacility(std::move(makeFacility))
{
    // Every next try goes out from the event loop, so a scan never recurses through its own
    // notifications and the windows repaint between tries.
    m_stepTimer = new QTimer(this);
    m_stepTimer->setSingleShot(true);
    m_stepTimer->setInterval(0);
    connect(m_stepTimer, &QTimer::timeout, this, &SensorScanner::step);
}

SensorScanner::~SensorScanner()
{
    m_running = false;
    releasePort();
}

void SensorScanner::setResponseTime(int milliseconds)
{
    m_responseTimeMs = milliseconds;
    if (m_master)
        m_master->setResponseTimeout(milliseconds);
}

void SensorScanner::start(const QList<ReachablePort> &ports, lux::ScanMode mode)
{
    if (m_running)
        finish(true);
    m_ports = ports;
    std::vector<int> numbers;
    std::vector<int> gateways;
    for (const ReachablePort &port : ports) {
        numbers.push_back(port.number);
        if (port.gateway)
            gateways.push_back(port.number);
    }
    m_pairs = lux::scanPairs(numbers, gateways);
    m_tries = lux::scanTries(mode);
    m_gatewayTries = lux::scanTries(lux::ScanMode::AddressSweep);
    m_connecting = false;
    m_pairIndex = -1;
    m_tryIndex = m_tries.size();
    m_current.reset();
    m_followUp.reset();
    m_followingUp = false;
    m_running = true;
    emit progress(0, totalTries());
    scheduleStep();
}

void SensorScanner::stop()
{
    if (m_running)
        finish(true);
}

const std::vector<lux::ScanTry> &SensorScanner::triesOfPair() const
{
    return m_pairIndex >= 0 && m_pairIndex < qsizetype(m_pairs.size()) && m_pairs[m_pairIndex].rate == 0 ? m_gatewayTries : m_tries;
}

int SensorScanner::totalTries() const
{
    int total = 0;
    for (const lux::ScanPair &pair : m_pairs)
        total += int(pair.rate == 0 ? m_gatewayTries.size() : m_tries.size());
    return total;
}

void SensorScanner::scheduleStep()
{
    if (m_running)
        m_stepTimer->start();
}

ReachablePort SensorScanner::portOfPair() const
{
    const int number = m_pairs[m_pairIndex].port;
    for (const ReachablePort &port : m_ports) {
        if (port.number == number)
            return port;
    }
    return { number, {} };
}

void SensorScanner::step()
{
    while (m_running && !m_connecting) {
        if (m_followUp) {
            m_followingUp = true;
            send(*std::exchange(m_followUp, std::nullopt));
            return;
        }
        const std::vector<lux::ScanTry> &tries = triesOfPair();
        if (m_tryIndex < tries.size()) {
            int done = int(m_tryIndex);
            for (qsizetype i = 0; i < m_pairIndex; ++i)
                done += int(m_pairs[i].rate == 0 ? m_gatewayTries.size() : m_tries.size());
            emit progress(done, totalTries());
            if (!m_running || !m_comm)
                return;
            const lux::ScanTry next = tries[m_tryIndex++];
            // An address the address read found here has been read already.
            if (next.kind == lux::RequestKind::Measurement && m_foundHere.count(next.station))
                continue;
            send(next);
            return;
        }

        if (++m_pairIndex >= qsizetype(m_pairs.size())) {
            finish(false);
            return;
        }
        const lux::ScanPair pair = m_pairs[m_pairIndex];
        const ReachablePort port = portOfPair();
        if (!m_comm || m_openPort != pair.port) {
            releasePort();
            if (!openPort(port))
                continue;
            if (m_connecting)
                return; // portOpened() goes on
        }
        m_foundHere.clear();
        if (pair.rate > 0 && !m_comm->setSettings(QStringLiteral("%1,N,8,1").arg(pair.rate))) {
            emit skipped(port, pair.rate, tr("端口不接受此波特率"));
            continue;
        }
        m_tryIndex = 0;
        emit trying(port, pair.rate);
    }
}

bool SensorScanner::openPort(const ReachablePort &port)
{
    std::unique_ptr<CommControl> comm = m_makeFacility();
    comm->setCommPort(port.number);
    if (m_pairs[m_pairIndex].rate > 0)
        comm->setSettings(QStringLiteral("%1,N,8,1").arg(m_pairs[m_pairIndex].rate));
    comm->setPortOpen(true);
    if (!comm->portOpen() && (!port.gateway || !comm->openFailure().isEmpty())) {
        const QString why = comm->openFailure();
        skipRestOfPort();
        emit skipped(port, 0, why.isEmpty() ? tr("无法打开") : why);
        return false;
    }
    m_comm = comm.release();
    m_comm->setParent(this);
    m_openPort = port.number;
    m_master = new lux::ModbusMaster(*m_comm, m_comm);
    m_master->setResponseTimeout(m_responseTimeMs);
    connect(m_master, &lux::ModbusMaster::exchangeEnded, this, &SensorScanner::onEnded);
    if (!m_comm->portOpen()) {
        // A gateway connects later: the scan goes on from its first answer, refused or accepted.
        m_connecting = true;
        connect(m_comm, &CommControl::openAttempted, this, [this, port](const QString &failure) {
            if (m_connecting && m_openPort == port.number)
                portOpened(port, failure);
        });
    } else if (m_comm->isModbusTcp()) {
        m_master->setFraming(lux::Framing::Mbap);
    }
    return true;
}

void SensorScanner::portOpened(const ReachablePort &port, const QString &failure)
{
    m_connecting = false;
    if (!failure.isEmpty()) {
        releasePort();
        skipRestOfPort();
        emit skipped(port, 0, failure);
    } else {
        if (m_comm->isModbusTcp())
            m_master->setFraming(lux::Framing::Mbap);
        m_foundHere.clear();
        m_tryIndex = 0;
        emit trying(port, m_pairs[m_pairIndex].rate);
    }
    scheduleStep();
}

void SensorScanner::releasePort()
{
    if (!m_comm)
        return;
    CommControl *comm = std::exchange(m_comm, nullptr);
    lux::ModbusMaster *master = std::exchange(m_master, nullptr);
    m_openPort = 0;
    m_connecting = false;
    disconnect(master, nullptr, this, nullptr);
    disconnect(comm, nullptr, this, nullptr);
    // Closed now, so the window can have the port back at once; deleted later, since this may
    // run inside the facility's own notification.
    comm->setPortOpen(false);
    comm->deleteLater();
}

// Moves on to the last pair of the port now tried, its tries all over.
void SensorScanner::skipRestOfPort()
{
    const int port = m_pairs[m_pairIndex].port;
    while (m_pairIndex + 1 < qsizetype(m_pairs.size()) && m_pairs[m_pairIndex + 1].port == port)
        ++m_pairIndex;
    m_tryIndex = triesOfPair().size();
}

void SensorScanner::send(const lux::ScanTry &scanTry)
{
    m_current = scanTry;
    m_master->send(scanTry.kind, scanTry.request);
}

void SensorScanner::portLost()
{
    const ReachablePort port = portOfPair();
    m_current.reset();
    m_followUp.reset();
    m_followingUp = false;
    releasePort();
    skipRestOfPort();
    emit skipped(port, 0, tr("端口中途断开"));
    scheduleStep();
}

void SensorScanner::onEnded(const lux::Exchange &exchange)
{
    // The master is the scan's own: the only request it ends is the try in flight.
    if (!m_running || !m_current || exchange.outcome == lux::Outcome::Unsolicited)
        return;
    if (exchange.outcome == lux::Outcome::Disconnected) {
        portLost();
        return;
    }
    // The master has judged it already; the scan only asks whether it found a sensor.
    const lux::ScanVerdict verdict = lux::scanVerdict(*m_current, exchange);
    const lux::ScanTry ended = *std::exchange(m_current, std::nullopt);
    const bool followUp = std::exchange(m_followingUp, false);
    const bool answered = verdict.state == lux::ScanVerdict::State::Found;

    ScanHit hit{ portOfPair(), m_pairs[m_pairIndex].rate, verdict.address, std::nullopt };
    if (followUp) {
        // The address read named this address; what it reads does not decide whether it counts.
        hit.address = ended.station;
        if (answered)
            hit.reading = lux::scanReading(exchange);
        emit found(hit);
    } else if (answered) {
        m_foundHere.insert(verdict.address);
        if (ended.kind == lux::RequestKind::AddressRead) {
            m_followUp = lux::measurementTry(verdict.address);
        } else {
            hit.reading = lux::scanReading(exchange);
            emit found(hit);
        }
    }
    scheduleStep();
}

void SensorScanner::finish(bool stopped)
{
    m_running = false;
    m_stepTimer->stop();
    m_current.reset();
    m_followUp.reset();
    m_followingUp = false;
    releasePort();
    if (!stopped) {
        const int total = totalTries();
        emit progress(total, total);
    }
    emit finished(stopped);
}
