#include "sensorbus.h"


SensorBus::SensorBus(const QList<int> &addresses, const QList<int> &silent)
{
    for (const int address : addresses) {
        m_sensors.emplace_back(quint8(address));
        m_silent.push_back(silent.contains(address));
    }
    m_silentAtStart = m_silent;
    setSteadyMeasurements();
}

void SensorBus::followSilenceToggles(int toggles)
{
    if (toggles == m_toggles)
        return;
    m_toggles = toggles;
    for (std::size_t i = 0; i < m_silent.size(); ++i)
        m_silent[i] = m_silentAtStart[i] && toggles % 2 == 0;
}

void SensorBus::setSteadyMeasurements()
{
    for (std::size_t i = 0; i < m_sensors.size(); ++i)
        m_sensors[i].setMeasurements(quint16(500 + 100 * i), 2345, 6000, 10130);
}

void SensorBus::refuseWith(quint8 code)
{
    for (Sensor &sensor : m_sensors)
        sensor.refuseWith(code);
}

std::optional<QByteArray> SensorBus::answer(QByteArrayView frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    const quint8 address = quint8(frame[0]);
    if (address == Sensor::kAddressReadAddress && m_sensors.size() > 1)
        return std::nullopt;
    std::optional<QByteArray> reply;
    for (std::size_t i = 0; i < m_sensors.size(); ++i) {
        if (m_silent[i])
            continue;
        const bool addressed = address == m_sensors[i].address() || address == Sensor::kBroadcastAddress
            || address == Sensor::kAddressReadAddress;
        if (!addressed)
            continue;
        // Every sensor hears a broadcast; one answers its own address (an address change moves it).
        if (auto answered = m_sensors[i].answer(frame); answered && !reply)
            reply = std::move(answered);
    }
    return reply;
}
