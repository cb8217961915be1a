#pragma once

#include "link/busplan.h"
#include "link/exchange.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

class QTimer;

namespace lux {
class ModbusMaster;
}

// Polls the stations of one bus through the line's master, one request of its own on the line at
// a time, so whatever else the master is asked (the window's 单次, its loop, a parameter write)
// goes out between two of them. A round asks the stations BusPlan picks; the next one starts at
// the interval after it began or when it ended, whichever is later. No widgets.
class BusPoller : public QObject
{
    Q_OBJECT
public:
    // A round that put nothing on the line (every station backed off, or the port gone) waits at
    // least this long, so interval 0 never spins.
    static constexpr int kIdleRoundMs = 100;

    explicit BusPoller(lux::ModbusMaster &master, QObject *parent = nullptr);

    // From the next round on; a station still listed keeps its backoff.
    void setStations(const QList<int> &stations);
    const QList<int> &stations() const { return m_plan.stations(); }
    // Milliseconds from the start of one round to the start of the next; 0: at once.
    void setInterval(int milliseconds) { m_intervalMs = std::max(0, milliseconds); }
    int interval() const { return m_intervalMs; }

    // Starts afresh at round 1; nothing happens without stations.
    void start();
    // Nothing more is asked; a request already on the line runs to its end and is still reported.
    void stop();
    bool isRunning() const { return m_running; }

    const lux::BusPlan &plan() const { return m_plan; }

signals:
    void runningChanged(bool running);
    void roundStarted(qint64 round, const QList<int> &asked);
    // One of this poll's requests ended; the plan has taken its outcome in already.
    void stationEnded(const lux::Exchange &exchange);

private:
    void startRound();
    void askNext();
    void roundEnded();
    void onEnded(const lux::Exchange &exchange);
    // Counts one of our exchanges in and reports it; false when it restarted the rounds instead.
    bool take(const lux::Exchange &exchange);

    lux::ModbusMaster &m_master;
    lux::BusPlan m_plan;
    int m_intervalMs = 1000;
    bool m_running = false;
    QList<int> m_pending;       // this round's stations not asked yet
    quint64 m_asking = 0;       // the master's id of the request of ours on the line or queued
    bool m_restartAfterEnd = false;
    bool m_roundReachedLine = false;
    QElapsedTimer m_roundClock;
    QTimer *m_nextRound = nullptr;
};
