#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace lux {

// Rounds of a bus poll: each round asks every station once, except that a station that failed
// kDeadAfterRounds rounds in a row is asked only every kDeadRoundStride-th round until it answers
// again, so a dead sensor costs its timeout a quarter as often and never hides the others.
inline constexpr int kDeadAfterRounds = 3;
inline constexpr int kDeadRoundStride = 4;

// Whether a station with `failures` failed rounds in a row, last asked in round `lastAsked`
// (0: never), is asked in round `round`.
bool isAskedInRound(int failures, qint64 lastAsked, qint64 round);

// The stations as an operator writes them, runs joined: "1-5, 7"; parseStationList reads it back.
QString stationListText(const QList<int> &stations);

class BusPlan
{
public:
    // The stations in the order they are asked; the history of a station still listed is kept.
    void setStations(const QList<int> &stations);
    const QList<int> &stations() const { return m_stations; }

    // Opens the next round (the first is round 1): the stations it asks, in order.
    QList<int> nextRound();
    // How a station's request ended; anything but an answer is a failure.
    void record(int station, bool answered);
    // Round 0, every station's history forgotten.
    void restart();

    qint64 round() const { return m_round; }
    int failuresInARow(int station) const { return m_history.value(station).failures; }
    qint64 lastAsked(int station) const { return m_history.value(station).lastAsked; }
    // Failed often enough to be asked only every kDeadRoundStride-th round.
    bool isBackedOff(int station) const { return failuresInARow(station) >= kDeadAfterRounds; }
    // The round in which the station is asked next, counting from the round after the current one.
    qint64 nextAskedRound(int station) const;

private:
    struct History
    {
        int failures = 0;
        qint64 lastAsked = 0;
    };
    QList<int> m_stations;
    QHash<int, History> m_history;
    qint64 m_round = 0;
};

} // namespace lux
