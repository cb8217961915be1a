#include "commissioningrecord.h"

#include "csv.h"
#include "reading.h"

#include "link/replies.h"

#include "serial/settingsfiles.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QFile>

namespace CommissioningRecord {
namespace {

QString wordText(int row, const std::optional<quint16> &word)
{
    return word ? lux::parameterText(row, *word) : QString();
}

} // namespace

QByteArray header()
{
    QStringList fields{ QStringLiteral("time"), QStringLiteral("port"), QStringLiteral("old address"), QStringLiteral("new address") };
    for (const char *key : lux::kParameterKeys)
        fields << QStringLiteral("%1 before").arg(QLatin1String(key)) << QStringLiteral("%1 after").arg(QLatin1String(key));
    fields << QStringLiteral("verified") << QStringLiteral("lux") << QStringLiteral("temperature") << QStringLiteral("humidity")
           << QStringLiteral("note") << QStringLiteral("failure");
    return csvRecord(fields);
}

QByteArray row(const lux::CommissionedSensor &sensor)
{
    QStringList fields{ isoLocalTime(sensor.at), sensor.port, QString::number(sensor.oldAddress), QString::number(sensor.newAddress) };
    for (int r = 0; r < lux::kParameterCount; ++r)
        fields << wordText(r, sensor.before.words[std::size_t(r)]) << wordText(r, sensor.after.words[std::size_t(r)]);
    fields << (sensor.verified ? QStringLiteral("yes") : QStringLiteral("no")) << sensor.reading[0] << sensor.reading[1]
           << sensor.reading[2] << sensor.note << sensor.failure;
    return csvRecord(fields);
}

// Hundreds of sensors are some tens of kilobytes; a record past this is not a record of ours.
constexpr qint64 kRecordReadLimit = 64 * 1024 * 1024;

QSet<int> verifiedAddresses(const QString &path)
{
    QSet<int> addresses;
    // By the recordings' rules: the name's own bytes, never through a link.
    const SettingsFileRead read = readSettingsFile(path, kRecordReadLimit);
    if (read.state != SettingsFileRead::State::Read)
        return addresses;
    QBuffer file;
    file.setData(read.content);
    file.open(QIODevice::ReadOnly);
    // Time, port, old and new address, eight values and "verified" come before the first free
    // text (the note); a port is a name or a path, neither of which holds a comma.
    constexpr int kNewAddress = 3;
    constexpr int kVerified = 12;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().split(',');
        bool ok = false;
        const int address = fields.value(kNewAddress).toInt(&ok);
        if (ok && fields.size() > kVerified && fields[kVerified] == "yes")
            addresses.insert(address);
    }
    return addresses;
}

QString append(const QString &path, const lux::CommissionedSensor &sensor)
{
    QFile file;
    // Unbuffered, appending, never through a link, by the name's own bytes.
    if (QString problem; !openRecordingFile(file, path, false, &problem))
        return problem;
    const qint64 goodSize = file.size();
    QByteArray bytes;
    if (goodSize == 0) {
        bytes = header();
    } else if (file.seek(goodSize - 1) && file.read(1) != "\n") {
        bytes = "\r\n";
    }
    bytes += row(sensor);
    const qint64 written = file.write(bytes);
    if (written == bytes.size())
        return {};
    // A short write sets no error; writing the rest brings out the reason.
    if (written > 0)
        file.write(bytes.mid(written));
    const QString error = file.error() != QFileDevice::NoError ? file.errorString()
                                                               : QCoreApplication::translate("CsvRecorder", "写入不完整");
    file.resize(goodSize);
    return error;
}

} // namespace CommissioningRecord
