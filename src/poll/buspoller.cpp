#include "buspoller.h"

#include "link/requests.h"
#include "master/modbusmaster.h"

#include <QTimer>

BusPoller::BusPoller(lux::ModbusMaster &master, QObject *parent) : QObject(parent), m_master(master)
{
    m_nextRound = new QTimer(this);
    m_nextRound->setSingleShot(true);
    m_nextRound->setTimerType(Qt::PreciseTimer);
    connect(m_nextRound, &QTimer::timeout, this, &BusPoller::startRound);
    connect(&m_master, &lux::ModbusMaster::exchangeEnded, this, &BusPoller::onEnded);
}

void BusPoller::setStations(const QList<int> &stations)
{
    m_plan.setStations(stations);
    m_pending.removeIf([&stations](int station) { return !stations.contains(station); });
}

void BusPoller::start()
{
    if (m_running || m_plan.stations().isEmpty())
        return;
    m_running = true;
    m_plan.restart();
    emit runningChanged(true);
    // Our last request of the run before is still on the line: the first round follows its end.
    if (m_asking != 0 && m_master.isPending(m_asking))
        m_restartAfterEnd = true;
    else
        startRound();
}

void BusPoller::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_restartAfterEnd = false;
    m_nextRound->stop();
    m_pending.clear();
    m_master.cancel(m_asking);
    if (!m_master.isPending(m_asking))
        m_asking = 0;
    emit runningChanged(false);
}

void BusPoller::startRound()
{
    if (!m_running)
        return;
    m_roundClock.start();
    m_roundReachedLine = false;
    m_pending = m_plan.nextRound();
    emit roundStarted(m_plan.round(), m_pending);
    askNext();
}

void BusPoller::askNext()
{
    while (m_running && !m_pending.isEmpty()) {
        const int station = m_pending.takeFirst();
        // Station 0 is the broadcast, which answers no read: it is not asked.
        if (station == lux::kBroadcastStation)
            continue;
        m_asking = m_master.send(lux::RequestKind::Measurement, lux::readMeasurement(quint8(station)).frame());
        return; // the next is asked when this one ends
    }
    if (m_running)
        roundEnded();
}

void BusPoller::roundEnded()
{
    const int wait = std::max(m_roundReachedLine ? 0 : kIdleRoundMs, m_intervalMs) - int(m_roundClock.elapsed());
    if (wait > 0)
        m_nextRound->start(wait);
    else
        startRound();
}

void BusPoller::onEnded(const lux::Exchange &exchange)
{
    if (exchange.id == 0 || exchange.id != m_asking)
        return;
    m_asking = 0;
    if (take(exchange) && m_running)
        askNext();
}

bool BusPoller::take(const lux::Exchange &exchange)
{
    if (exchange.outcome != lux::Outcome::Disconnected)
        m_roundReachedLine = true;
    if (m_restartAfterEnd) {
        // The end of the run before: reported, but the fresh plan starts without it.
        m_restartAfterEnd = false;
        emit stationEnded(exchange);
        startRound();
        return false;
    }
    // A closed port says nothing of the station: it is not backed off for it.
    if (m_running && exchange.outcome != lux::Outcome::Disconnected)
        m_plan.record(exchange.station, exchange.outcome == lux::Outcome::Answered);
    emit stationEnded(exchange);
    return true;
}
