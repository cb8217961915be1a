#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

// The sensor's side of the protocol, without any I/O: registers, parameters and its bus address,
// and the reply it gives to one request frame.
class Sensor
{
public:
    static constexpr quint8 kBroadcastReadAddress = 0xFA;
    static constexpr quint8 kFunctionReadAddress = 0x25;

    explicit Sensor(quint8 address = 1);

    quint8 address() const { return m_address; }
    // Illuminance (lux), temperature and humidity in hundredths, pressure in hundredths of kPa.
    void setMeasurements(quint16 lux, qint16 temperature, quint16 humidity, quint16 pressure);
    bool uploading() const { return m_parameters[1] == 2; }
    // The upload interval parameter (row 2), in the sensor's units.
    quint16 uploadInterval() const { return m_parameters[2]; }

    // The reply to an 8-byte request with a valid CRC, or nothing when the sensor stays silent
    // (bad CRC, another address, a frame it does not know).
    std::optional<QByteArray> answer(QByteArrayView request);
    // The frame pushed in active-upload mode: three registers from register 0.
    QByteArray uploadFrame() const;

private:
    QByteArray readRegisters(quint8 function, int start, int count) const;
    static QByteArray exception(quint8 address, quint8 function, quint8 code);

    quint8 m_address;
    std::array<quint16, 4> m_measurements{};
    // Range scaling x10000, communication mode, upload interval, offset.
    std::array<quint16, 4> m_parameters{ 10000, 1, 1, 1000 };
};
