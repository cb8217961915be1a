#include "ctlprofile.h"

#include "ctloutput.h"

#include "link/replies.h"
#include "records/exchangetext.h"
#include "records/reading.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lux::ctl {
namespace {

QString key(int row)
{
    return QLatin1String(kParameterKeys[std::size_t(row)]);
}

QString valueText(int row, const std::optional<quint16> &word)
{
    return word ? parameterText(row, *word) : QStringLiteral("?");
}

QJsonValue jsonValue(int row, const std::optional<quint16> &word)
{
    if (!word)
        return QJsonValue::Null;
    return row == 0 ? QJsonValue(*word / 10000.0) : QJsonValue(int(*word));
}

// "refused (异常码 03 非法数据值)", "unanswered".
QString failureText(RequestKind kind, const StepOutcome &outcome)
{
    QString text = outcomeWord(outcome.outcome);
    if (outcome.outcome == Outcome::Refused)
        text += QStringLiteral(" (%1)").arg(outcomeText(kind, outcome.outcome, outcome.exceptionCode));
    return text;
}

QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray line(const QString &text)
{
    return (text + QLatin1Char('\n')).toUtf8();
}

void addOutcome(QJsonObject &object, const char *name, const StepOutcome &outcome)
{
    object.insert(QLatin1String(name), outcomeWord(outcome.outcome));
    if (outcome.outcome == Outcome::Refused)
        object.insert(QStringLiteral("%1Exception").arg(QLatin1String(name)), int(outcome.exceptionCode));
}

int statusOf(const StepOutcome &outcome)
{
    return outcome.sent() ? exitStatusOf(outcome.outcome) : 0;
}

} // namespace

QByteArray profileReadOutput(const SensorRead &read, bool json)
{
    QByteArray out;
    if (read.askedAddress) {
        if (json) {
            QJsonObject o{ { QStringLiteral("station"), read.station } };
            if (read.values.address)
                o.insert(QStringLiteral("address"), int(*read.values.address));
            addOutcome(o, "outcome", read.address);
            out += line(o);
        } else {
            out += line(read.values.address ? QStringLiteral("address   %1").arg(*read.values.address)
                                            : QStringLiteral("address   ?  %1").arg(failureText(RequestKind::AddressRead, read.address)));
        }
    }
    for (int row = 0; row < kParameterCount; ++row) {
        const auto &word = read.values.words[std::size_t(row)];
        const StepOutcome &outcome = read.rows[std::size_t(row)];
        if (json) {
            QJsonObject o{ { QStringLiteral("station"), read.station }, { QStringLiteral("param"), key(row) },
                           { QStringLiteral("value"), jsonValue(row, word) } };
            addOutcome(o, "outcome", outcome);
            out += line(o);
        } else {
            QString text = QStringLiteral("%1 %2").arg(key(row).leftJustified(9), valueText(row, word).leftJustified(7));
            if (!outcome.answered())
                text += QStringLiteral("  ") + failureText(RequestKind::ParameterRead, outcome);
            out += line(text.trimmed());
        }
    }
    return out;
}

QByteArray profileDiffOutput(const SensorRead &read, const Profile &profile, bool json)
{
    const ProfileDiff diff = diffProfile(read.values, profile);
    QByteArray out;
    const auto add = [&](const QString &name, const QString &sensor, const QString &wanted, const QJsonValue &sensorJson,
                         const QJsonValue &wantedJson, bool differs, const StepOutcome &outcome, RequestKind kind) {
        if (json) {
            QJsonObject o{ { QStringLiteral("station"), read.station }, { QStringLiteral("param"), name },
                           { QStringLiteral("sensor"), sensorJson }, { QStringLiteral("profile"), wantedJson },
                           { QStringLiteral("differs"), differs } };
            if (outcome.sent() && !outcome.answered())
                addOutcome(o, "outcome", outcome);
            out += line(o);
            return;
        }
        QString text = QStringLiteral("%1 sensor %2  profile %3  %4")
                           .arg(name.leftJustified(9), sensor.leftJustified(7), wanted.leftJustified(7),
                                differs ? QStringLiteral("differs") : QStringLiteral("same"));
        if (outcome.sent() && !outcome.answered())
            text += QStringLiteral(" (read %1)").arg(failureText(kind, outcome));
        out += line(text);
    };
    for (int row = 0; row < kParameterCount; ++row) {
        const auto &word = read.values.words[std::size_t(row)];
        add(key(row), valueText(row, word), parameterText(row, profile.words[std::size_t(row)]), jsonValue(row, word),
            jsonValue(row, profile.words[std::size_t(row)]), diff.differs[std::size_t(row)], read.rows[std::size_t(row)],
            RequestKind::ParameterRead);
    }
    if (profile.address) {
        const auto sensorAddress = read.values.address;
        add(QStringLiteral("address"), sensorAddress ? QString::number(*sensorAddress) : QStringLiteral("?"),
            QString::number(*profile.address), sensorAddress ? QJsonValue(int(*sensorAddress)) : QJsonValue(QJsonValue::Null),
            QJsonValue(int(*profile.address)), diff.addressDiffers, read.address, RequestKind::AddressRead);
    }
    return out;
}

QByteArray profileApplyOutput(const ApplyReport &report, bool json)
{
    QByteArray out;
    for (int row = 0; row < kParameterCount; ++row) {
        const std::size_t r = std::size_t(row);
        const StepOutcome &write = report.writes[r];
        const StepOutcome &read = report.reads[r];
        if (json) {
            QJsonObject o{ { QStringLiteral("station"), report.station },
                           { QStringLiteral("param"), key(row) },
                           { QStringLiteral("before"), jsonValue(row, report.before.words[r]) },
                           { QStringLiteral("profile"), jsonValue(row, report.profile.words[r]) },
                           { QStringLiteral("after"), jsonValue(row, report.after.words[r]) },
                           { QStringLiteral("written"), write.sent() },
                           { QStringLiteral("verified"), report.verified[r] } };
            if (write.sent())
                addOutcome(o, "write", write);
            addOutcome(o, "read", read);
            out += line(o);
            continue;
        }
        QString text = QStringLiteral("%1 %2 -> %3  ").arg(key(row).leftJustified(9), valueText(row, report.before.words[r]),
                                                          parameterText(row, report.profile.words[r]));
        text += !write.sent()        ? QStringLiteral("unchanged")
            : write.answered()       ? QStringLiteral("written")
                                     : QStringLiteral("write %1").arg(failureText(RequestKind::ParameterWrite, write));
        text += read.answered() ? QStringLiteral(", read back %1").arg(valueText(row, report.after.words[r]))
                                : QStringLiteral(", read back %1").arg(failureText(RequestKind::ParameterRead, read));
        text += report.verified[r] ? QStringLiteral("  verified") : QStringLiteral("  NOT VERIFIED");
        out += line(text);
    }
    if (report.profile.address) {
        if (json) {
            QJsonObject o{ { QStringLiteral("station"), report.station },
                           { QStringLiteral("param"), QStringLiteral("address") },
                           { QStringLiteral("profile"), int(*report.profile.address) },
                           { QStringLiteral("written"), report.addressChange.sent() },
                           { QStringLiteral("verified"), report.addressVerified } };
            if (report.addressChange.sent())
                addOutcome(o, "write", report.addressChange);
            out += line(o);
        } else {
            QString text = QStringLiteral("address   -> %1  ").arg(*report.profile.address);
            text += !report.addressChange.sent()   ? QStringLiteral("unchanged")
                : report.addressChange.answered() ? QStringLiteral("written")
                                                  : QStringLiteral("write %1").arg(failureText(RequestKind::AddressChange, report.addressChange));
            text += report.addressVerified ? QStringLiteral("  verified") : QStringLiteral("  NOT VERIFIED");
            out += line(text);
        }
    }
    return out;
}

int readStatus(const SensorRead &read)
{
    int status = read.askedAddress ? statusOf(read.address) : 0;
    for (const StepOutcome &row : read.rows)
        status = worseStatus(status, statusOf(row));
    return status;
}

int diffStatus(const SensorRead &read, const Profile &profile)
{
    if (const int status = readStatus(read); status != 0)
        return status;
    return diffProfile(read.values, profile).any() ? kDiffersStatus : 0;
}

int applyStatus(const ApplyReport &report)
{
    if (report.allVerified())
        return 0;
    int status = statusOf(report.addressChange);
    for (std::size_t r = 0; r < std::size_t(kParameterCount); ++r)
        status = worseStatus(status, worseStatus(statusOf(report.writes[r]), statusOf(report.reads[r])));
    return status != 0 ? status : kDiffersStatus;
}

} // namespace lux::ctl
