#pragma once

#include "poll/parametersteps.h"

#include <QByteArray>

namespace lux::ctl {

// Exit status of a profile diff that found differences, or of an apply whose read-back differs.
inline constexpr int kDiffersStatus = 5;

// One line per parameter (and one for the address where it was read); with json one object per line.
QByteArray profileReadOutput(const SensorRead &read, bool json);
// The sensor's value, the profile's and whether they differ, per parameter and the address.
QByteArray profileDiffOutput(const SensorRead &read, const Profile &profile, bool json);
// Before, target, what the write and the read-back said, and verified or not, per parameter.
QByteArray profileApplyOutput(const ApplyReport &report, bool json);

// The worst failure of the reads (1, 2, 4, 3 as for any exchange), 0 when all were answered.
int readStatus(const SensorRead &read);
// A failed read's status first; then 5 when anything differs, else 0.
int diffStatus(const SensorRead &read, const Profile &profile);
// 0 only when every value is verified: else a failed request's status, or 5 for a read-back that differs.
int applyStatus(const ApplyReport &report);

} // namespace lux::ctl
