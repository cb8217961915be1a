#pragma once

#include "sensor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <vector>

// Several sensors on one RS-485 line, each with its own address, values and parameters. A frame
// for one address is answered by that sensor alone; a broadcast is applied by every one and
// answered by none. The address read (at FA) is answered only when one sensor plays: on a real
// bus every sensor would answer it at once. A silent sensor hears and answers nothing, as a dead
// one on the bus.
class SensorBus
{
public:
    SensorBus(const QList<int> &addresses, const QList<int> &silent);
    // Factory-fresh sensors for commissioning: `count` of them, all at `factoryAddress`, none
    // connected yet. connectNext() puts the next ones on the bench: the address read reaches only
    // the sensors connected by the last call; those connected before stay on the line at the
    // address they were given (moved from the bench to the bus). Where more than one sensor
    // answers a frame, the answers collide into garbled bytes, as on a real line.
    static SensorBus fresh(int count, quint8 factoryAddress);
    // The next `count` sensors connected; how many are connected now (never beyond all).
    int connectNext(int count = 1);
    bool isFresh() const { return m_fresh; }
    int connectedCount() const;

    // Illuminance differs by station (500 at the first, 100 more at each next one), so a reading
    // given to the wrong station shows.
    void setSteadyMeasurements();
    std::vector<Sensor> &sensors() { return m_sensors; }

    void refuseWith(quint8 code);
    // The silent sensors answer again after an odd number of toggles and fall silent after an
    // even one, as a cable pulled and put back (luxsim toggles at SIGUSR1).
    void followSilenceToggles(int toggles);
    std::optional<QByteArray> answer(QByteArrayView frame);
    // Active upload only where one sensor plays: pushed frames of several would collide.
    bool uploading() const { return !m_fresh && m_sensors.size() == 1 && !m_silent.front() && m_sensors.front().uploading(); }
    quint16 uploadInterval() const { return m_sensors.front().uploadInterval(); }
    QByteArray uploadFrame() const { return m_sensors.front().uploadFrame(); }

private:
    std::optional<QByteArray> answerFresh(QByteArrayView frame);

    std::vector<Sensor> m_sensors;
    std::vector<bool> m_silent;
    std::vector<bool> m_silentAtStart;
    int m_toggles = 0;
    bool m_fresh = false;
    std::vector<bool> m_connected; // fresh: on the line
    std::vector<bool> m_onBench;   // fresh: connected by the last connectNext()
};
