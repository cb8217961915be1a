#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <optional>

// The sensor's side of the protocol, without any I/O: registers, parameters and its bus address,
// and what it does with one frame cut from the line.
//
// Register map (also in luxsim --help and luxsim(1)):
//   0-3      read (functions 3 and 4): illuminance in lux, temperature and humidity in
//            hundredths, pressure in hundredths of kPa
//   4-7      read: the four parameters
//   0A04-0A07 write (functions 6 and 16): the same four parameters
//   0B00     write (function 6 only): the bus address, 1-35
//   function 25 hex at address FA: the address read, answered whatever the own address
class Sensor
{
public:
    static constexpr quint8 kBroadcastAddress = 0x00;
    static constexpr quint8 kAddressReadAddress = 0xFA;
    static constexpr quint8 kFunctionReadAddress = 0x25;

    explicit Sensor(quint8 address = 1);

    quint8 address() const { return m_address; }
    // Illuminance (lux), temperature and humidity in hundredths, pressure in hundredths of kPa.
    void setMeasurements(quint16 lux, qint16 temperature, quint16 humidity, quint16 pressure);
    bool uploading() const { return m_parameters[1] == 2; }
    // The upload interval parameter (row 2), in the sensor's units.
    quint16 uploadInterval() const { return m_parameters[2]; }
    // From now on every request at the own address is answered with this exception code and
    // changes nothing; broadcasts are ignored. The address read still answers.
    void refuseWith(quint8 code) { m_refusal = code; }

    // The reply to one frame, or nothing when the sensor stays silent: shorter than 4 bytes, a
    // bad CRC, another address, or a broadcast (whose writes are applied all the same).
    std::optional<QByteArray> answer(QByteArrayView frame);
    // The frame pushed in active-upload mode: three registers from register 0.
    QByteArray uploadFrame() const;

private:
    QByteArray readRegisters(quint8 function, QByteArrayView frame) const;
    QByteArray registers(quint8 function, int start, int count) const;
    QByteArray writeSingle(QByteArrayView frame);
    QByteArray writeMultiple(QByteArrayView frame);
    QByteArray exception(quint8 function, quint8 code) const;

    quint8 m_address;
    std::optional<quint8> m_refusal;
    std::array<quint16, 4> m_measurements{};
    // Range scaling x10000, communication mode, upload interval, offset.
    std::array<quint16, 4> m_parameters{ 10000, 1, 1, 1000 };
};
