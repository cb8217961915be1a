#pragma once

#include "profile.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <array>

namespace lux {

// One sensor as the commissioning record keeps it.
struct CommissionedSensor
{
    QDateTime at;          // when it was done (UTC)
    QString port;
    quint8 oldAddress = 0;
    quint8 newAddress = 0;
    SensorValues before;   // read at the new address before the profile was applied
    SensorValues after;    // read back after it
    bool verified = false; // the address answered and every value of the profile was read back
    std::array<QString, 3> reading; // the first measurement at the new address: lux, temperature, humidity
    QString note;
    QString failure;       // empty when commissioned; else what went wrong
};

} // namespace lux

Q_DECLARE_METATYPE(lux::CommissionedSensor)
