#include "busplan.h"

#include <QStringList>

namespace lux {

bool isAskedInRound(int failures, qint64 lastAsked, qint64 round)
{
    return failures < kDeadAfterRounds || round - lastAsked >= kDeadRoundStride;
}

QString stationListText(const QList<int> &stations)
{
    QStringList parts;
    for (qsizetype i = 0; i < stations.size();) {
        qsizetype end = i;
        while (end + 1 < stations.size() && stations.at(end + 1) == stations.at(end) + 1)
            ++end;
        if (end - i >= 2)
            parts << QStringLiteral("%1-%2").arg(stations.at(i)).arg(stations.at(end));
        else
            for (qsizetype k = i; k <= end; ++k)
                parts << QString::number(stations.at(k));
        i = end + 1;
    }
    return parts.join(QStringLiteral(", "));
}

void BusPlan::setStations(const QList<int> &stations)
{
    m_stations = stations;
    for (auto it = m_history.begin(); it != m_history.end();)
        it = m_stations.contains(it.key()) ? std::next(it) : m_history.erase(it);
}

QList<int> BusPlan::nextRound()
{
    ++m_round;
    QList<int> asked;
    for (const int station : std::as_const(m_stations)) {
        History &history = m_history[station];
        if (!isAskedInRound(history.failures, history.lastAsked, m_round))
            continue;
        history.lastAsked = m_round;
        asked << station;
    }
    return asked;
}

void BusPlan::record(int station, bool answered)
{
    History &history = m_history[station];
    history.failures = answered ? 0 : history.failures + 1;
}

void BusPlan::restart()
{
    m_round = 0;
    m_history.clear();
}

qint64 BusPlan::nextAskedRound(int station) const
{
    const History history = m_history.value(station);
    qint64 round = m_round + 1;
    while (!isAskedInRound(history.failures, history.lastAsked, round))
        ++round;
    return round;
}

} // namespace lux
