#include "sensorbus.h"

#include <algorithm>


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

SensorBus SensorBus::fresh(int count, quint8 factoryAddress)
{
    SensorBus bus(QList<int>(count, factoryAddress), {});
    bus.m_fresh = true;
    bus.m_connected.assign(bus.m_sensors.size(), false);
    bus.m_onBench.assign(bus.m_sensors.size(), false);
    return bus;
}

int SensorBus::connectNext(int count)
{
    std::fill(m_onBench.begin(), m_onBench.end(), false);
    for (std::size_t i = 0; i < m_connected.size() && count > 0; ++i) {
        if (!m_connected[i]) {
            m_connected[i] = true;
            m_onBench[i] = true;
            --count;
        }
    }
    return connectedCount();
}

int SensorBus::connectedCount() const
{
    return int(std::count(m_connected.begin(), m_connected.end(), true));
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

std::optional<QByteArray> SensorBus::answerFresh(QByteArrayView frame)
{
    const quint8 address = quint8(frame[0]);
    std::vector<QByteArray> replies;
    for (std::size_t i = 0; i < m_sensors.size(); ++i) {
        if (!m_connected[i])
            continue;
        const bool addressed = address == Sensor::kAddressReadAddress ? bool(m_onBench[i])
                                                                      : address == m_sensors[i].address() || address == Sensor::kBroadcastAddress;
        if (!addressed)
            continue;
        if (auto answered = m_sensors[i].answer(frame))
            replies.push_back(*std::move(answered));
    }
    if (replies.empty())
        return std::nullopt;
    QByteArray line = replies.front();
    // Two transmitters at once, a bit apart: each byte of the first overlaid by one of the next.
    for (std::size_t r = 1; r < replies.size(); ++r) {
        const QByteArray &other = replies[r];
        for (qsizetype at = 1; at < line.size(); ++at)
            line[at] = char(quint8(line[at]) & (at - 1 < other.size() ? quint8(other[at - 1]) : quint8(0xFF)));
    }
    return line;
}

std::optional<QByteArray> SensorBus::answer(QByteArrayView frame)
{
    if (frame.isEmpty())
        return std::nullopt;
    if (m_fresh)
        return answerFresh(frame);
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
