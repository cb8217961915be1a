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
    bool uploading() const { return m_sensors.size() == 1 && !m_silent.front() && m_sensors.front().uploading(); }
    quint16 uploadInterval() const { return m_sensors.front().uploadInterval(); }
    QByteArray uploadFrame() const { return m_sensors.front().uploadFrame(); }

private:
    std::vector<Sensor> m_sensors;
    std::vector<bool> m_silent;
    std::vector<bool> m_silentAtStart;
    int m_toggles = 0;
};
