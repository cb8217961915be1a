#include "sensorscanner.h"

#include "serial/commcontrol.h"

#include <QTimer>

SensorScanner::SensorScanner(FacilityFactory makeFacility, QObject *parent)
    : QObject(parent), m_makeFacility(std::move(makeFacility))
{
    m_responseTimer = new QTimer(this);
    m_responseTimer->setSingleShot(true);
    m_responseTimer->setTimerType(Qt::PreciseTimer);
    m_responseTimer->setInterval(kResponseTimeMs);
    connect(m_responseTimer, &QTimer::timeout, this, [this] { judge(true); });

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
    m_responseTimer->setInterval(milliseconds);
}

void SensorScanner::start(const QList<ReachablePort> &ports, lux::ScanMode mode)
{
    if (m_running)
        finish(true);
    m_ports = ports;
    m_tries = lux::scanTries(mode);
    m_portIndex = 0;
    m_rateIndex = -1;
    m_tryIndex = m_tries.size();
    m_total = int(ports.size() * lux::kScanRates.size() * m_tries.size());
    m_current.reset();
    m_followUp.reset();
    m_followingUp = false;
    m_running = true;
    emit progress(0, m_total);
    scheduleStep();
}

void SensorScanner::stop()
{
    if (m_running)
        finish(true);
}

int SensorScanner::triesOver() const
{
    const int perRate = int(m_tries.size());
    const int perPort = perRate * int(lux::kScanRates.size());
    return int(m_portIndex) * perPort + m_rateIndex * perRate + int(m_tryIndex);
}

void SensorScanner::scheduleStep()
{
    if (m_running)
        m_stepTimer->start();
}

void SensorScanner::step()
{
    while (m_running) {
        if (m_followUp) {
            m_followingUp = true;
            send(*std::exchange(m_followUp, std::nullopt));
            return;
        }
        if (!m_comm) {
            if (m_portIndex >= m_ports.size()) {
                finish(false);
                return;
            }
            if (!openPort())
                continue;
        }
        if (m_tryIndex >= m_tries.size()) {
            if (m_rateIndex + 1 >= int(lux::kScanRates.size())) {
                releasePort();
                ++m_portIndex;
                m_rateIndex = -1;
                continue;
            }
            ++m_rateIndex;
            m_tryIndex = 0;
            m_foundHere.clear();
            const ReachablePort port = m_ports[m_portIndex];
            const int rate = lux::kScanRates[m_rateIndex];
            if (!m_comm->setSettings(QStringLiteral("%1,N,8,1").arg(rate))) {
                m_tryIndex = m_tries.size();
                emit skipped(port, rate, tr("端口不接受此波特率"));
                continue;
            }
            emit trying(port, rate);
            continue;
        }
        emit progress(triesOver(), m_total);
        if (!m_running || !m_comm)
            return;
        const lux::ScanTry next = m_tries[m_tryIndex++];
        // An address the address read found here has been read already.
        if (next.kind == lux::RequestKind::Measurement && m_foundHere.count(next.station))
            continue;
        send(next);
        return;
    }
}

bool SensorScanner::openPort()
{
    const ReachablePort port = m_ports[m_portIndex];
    std::unique_ptr<CommControl> comm = m_makeFacility();
    comm->setCommPort(port.number);
    comm->setSettings(QStringLiteral("%1,N,8,1").arg(lux::kScanRates.front()));
    comm->setInputMode(1);
    comm->setInputLen(0);
    comm->setRThreshold(0);
    comm->setPortOpen(true);
    if (!comm->portOpen()) {
        const QString why = comm->openFailure();
        ++m_portIndex;
        m_rateIndex = -1;
        m_tryIndex = m_tries.size();
        emit skipped(port, 0, why.isEmpty() ? tr("无法打开") : why);
        return false;
    }
    m_comm = comm.release();
    m_comm->setParent(this);
    connect(m_comm, &CommControl::OnComm, this, &SensorScanner::onComm);
    m_rateIndex = -1;
    m_tryIndex = m_tries.size();
    return true;
}

void SensorScanner::releasePort()
{
    if (!m_comm)
        return;
    CommControl *comm = std::exchange(m_comm, nullptr);
    disconnect(comm, nullptr, this, nullptr);
    // Closed now, so the window can have the port back at once; deleted later, since this may
    // run inside the facility's own notification.
    comm->setPortOpen(false);
    comm->deleteLater();
}

void SensorScanner::leavePort(const QString &reason)
{
    const ReachablePort port = m_ports[m_portIndex];
    m_responseTimer->stop();
    m_current.reset();
    m_followUp.reset();
    m_followingUp = false;
    releasePort();
    ++m_portIndex;
    m_rateIndex = -1;
    m_tryIndex = m_tries.size();
    emit skipped(port, 0, reason);
    scheduleStep();
}

void SensorScanner::send(const lux::ScanTry &scanTry)
{
    m_current = scanTry;
    m_received.clear();
    m_comm->setInBufferCount(0); // whatever a late answer to the last try left behind
    m_comm->setInputLen(0);
    m_comm->setRThreshold(1);    // every byte: an answer is judged as soon as it is whole
    m_responseTimer->start();
    m_comm->setOutput(scanTry.request);
}

void SensorScanner::onComm()
{
    if (!m_comm)
        return;
    if (m_comm->commEvent() == CommControl::EventPortLost) {
        leavePort(tr("端口中途断开"));
        return;
    }
    if (m_comm->commEvent() != CommControl::EventReceive)
        return;
    const QByteArray bytes = m_comm->input();
    if (!m_current)
        return;
    m_received += bytes;
    judge(false);
}

void SensorScanner::judge(bool silent)
{
    if (!m_running || !m_current)
        return;
    const lux::ScanVerdict verdict = lux::judgeScanReply(*m_current, m_received, silent);
    if (verdict.state == lux::ScanVerdict::State::Waiting)
        return;
    m_responseTimer->stop();
    const lux::ScanTry ended = *std::exchange(m_current, std::nullopt);
    const bool followUp = std::exchange(m_followingUp, false);
    const bool answered = verdict.state == lux::ScanVerdict::State::Found;

    ScanHit hit{ m_ports[m_portIndex], lux::kScanRates[m_rateIndex], verdict.address, std::nullopt };
    if (followUp) {
        // The address read named this address; what it reads does not decide whether it counts.
        hit.address = ended.station;
        if (answered)
            hit.reading = lux::scanReading(m_received);
        emit found(hit);
    } else if (answered) {
        m_foundHere.insert(verdict.address);
        if (ended.kind == lux::RequestKind::AddressRead) {
            m_followUp = lux::measurementTry(verdict.address);
        } else {
            hit.reading = lux::scanReading(m_received);
            emit found(hit);
        }
    }
    scheduleStep();
}

void SensorScanner::finish(bool stopped)
{
    m_running = false;
    m_responseTimer->stop();
    m_stepTimer->stop();
    m_current.reset();
    m_followUp.reset();
    m_followingUp = false;
    releasePort();
    if (!stopped)
        emit progress(m_total, m_total);
    emit finished(stopped);
}
