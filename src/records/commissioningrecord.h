#pragma once

#include "link/commissionedsensor.h"

#include <QByteArray>
#include <QSet>
#include <QString>

// The commissioning record: one CSV row per sensor, kept beside the recordings. Each row is
// appended whole to the file as it stands (a new or empty file gets the header first, a row an
// earlier crash cut short is ended before the next), and a row that cannot be written whole is
// taken back, so the file never holds half a row.
namespace CommissioningRecord {

QByteArray header();
QByteArray row(const lux::CommissionedSensor &sensor);
// The new addresses of the sensors the record at `path` holds as verified.
QSet<int> verifiedAddresses(const QString &path);
// Empty when the row is in the file; else why it is not.
QString append(const QString &path, const lux::CommissionedSensor &sensor);

} // namespace CommissioningRecord
