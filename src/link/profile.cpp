/*
 * Reads and writes sensor profiles as JSON and plans the requests that bring a sensor into line
 * with one. Loading checks the envelope first, then each parameter, and stops at the first fault
 * with a translated reason. For applying, the sensor's values are compared with the profile, and
 * the differences become an ordered list of requests that the caller has to send. A parameter's
 * row number ties everything together: it indexes the keys, captions, ranges and words alike.
 */
#include "profile.h"

#include "replies.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace lux {
namespace {

// The translation context of the reasons below: the window and luxctl say them in the operator's language.
struct ProfileTexts
{
    Q_DECLARE_TR_FUNCTIONS(Profile)
};

const QString kFormat = QStringLiteral("luxprofile");
// Row 0 is a decimal in the JSON and a whole word on the sensor: 1.25 stands for 12500.
constexpr double kScaleFactor = 10000.0;

QString fieldName(int row)
{
    return ProfileTexts::tr("%1（%2）").arg(QLatin1String(kParameterKeys[std::size_t(row)]), parameterCaption(row));
}

QString numberText(double value)
{
    // Twelve significant digits hide binary noise, so 0.1 + 0.2 shows as 0.3.
    return QString::number(value, 'g', 12);
}

// A JSON number's register word for the row, or the reason it is none the sensor takes.
std::optional<quint16> wordOf(int row, const QJsonValue &value, QString *error)
{
    const QString field = fieldName(row);
    // Only an absent key is undefined; a JSON null is present and is caught by the number test
    // below.
    if (value.isUndefined()) {
        *error = ProfileTexts::tr("缺少 %1").arg(field);
        return std::nullopt;
    }
    if (!value.isDouble()) {
        *error = ProfileTexts::tr("%1不是数字").arg(field);
        return std::nullopt;
    }
    const double number = value.toDouble();
    const double scaled = row == 0 ? number * kScaleFactor : number;
    const double whole = std::round(scaled);
    const WordRange range = kParameterRanges[std::size_t(row)];
    // Scaling can miss a whole number by a trace of binary rounding, hence the tolerance. 0.12345
    // scales to 1234.5, which is half a step off and is rejected.
    if (std::abs(scaled - whole) > 1e-6) {
        *error = row == 0 ? ProfileTexts::tr("%1：%2 的小数超过四位").arg(field, numberText(number))
                          : ProfileTexts::tr("%1：%2 不是整数").arg(field, numberText(number));
        return std::nullopt;
    }
    // Checked while still a double, because a value outside 16 bits would not survive the cast
    // below.
    if (whole < range.low || whole > range.high) {
        *error = ProfileTexts::tr("%1：%2 超出范围 %3").arg(field, numberText(number), parameterRangeText(row));
        return std::nullopt;
    }
    return quint16(whole);
}

ProfileLoad failed(const QString &error)
{
    return ProfileLoad{ std::nullopt, error };
}

} // namespace

QString parameterCaption(int row)
{
    // The array holds source texts only, marked for the translation tools. The lookup happens at
    // each call, so a translator installed later still takes effect.
    static const std::array<const char *, kParameterCount> captions{ QT_TRANSLATE_NOOP("Profile", "量程缩放系数"),
                                                                     QT_TRANSLATE_NOOP("Profile", "通讯方式"),
                                                                     QT_TRANSLATE_NOOP("Profile", "主动上传定时间隔"),
                                                                     QT_TRANSLATE_NOOP("Profile", "偏移量") };
    return ProfileTexts::tr(captions[std::size_t(row)]);
}

QString parameterRangeText(int row)
{
    const WordRange range = kParameterRanges[std::size_t(row)];
    return QStringLiteral("%1-%2").arg(parameterText(row, range.low), parameterText(row, range.high));
}

bool isAcceptedWord(int row, quint16 word)
{
    // Both ends of the range are accepted.
    const WordRange range = kParameterRanges[std::size_t(row)];
    return word >= range.low && word <= range.high;
}

ProfileLoad parseProfile(QByteArrayView json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failed(ProfileTexts::tr("不是 JSON：%1（第 %2 字节）").arg(parseError.errorString()).arg(parseError.offset));
    // An array document yields an empty object here; the isObject test below turns it away.
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("format")).toString() != kFormat)
        return failed(ProfileTexts::tr("不是 luxprofile 文件（没有 \"format\": \"luxprofile\"）"));
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (!version.isDouble())
        return failed(ProfileTexts::tr("缺少格式版本 \"version\""));
    // Compared as a double, so a fractional version is not cut down to a known one.
    if (version.toDouble() != kProfileVersion)
        return failed(ProfileTexts::tr("不认识格式版本 %1（本程序读取版本 %2）")
                          .arg(numberText(version.toDouble()))
                          .arg(kProfileVersion));
    const QJsonValue parameters = root.value(QStringLiteral("parameters"));
    if (!parameters.isObject())
        return failed(ProfileTexts::tr("缺少 \"parameters\""));

    Profile profile;
    QString error;
    // One bad row fails the whole load, so a returned profile has every row filled.
    for (int row = 0; row < kParameterCount; ++row) {
        const std::optional<quint16> word = wordOf(row, parameters.toObject().value(QLatin1String(kParameterKeys[std::size_t(row)])), &error);
        if (!word)
            return failed(error);
        profile.words[std::size_t(row)] = *word;
    }
    // The address is optional: absent and null both leave it unset, but anything else must be a
    // whole number within the assignable range.
    if (const QJsonValue address = root.value(QStringLiteral("address")); !address.isUndefined() && !address.isNull()) {
        const double number = address.toDouble(-1);
        if (!address.isDouble() || number != std::floor(number) || number < kLowestAssignedAddress || number > kHighestAssignedAddress)
            return failed(ProfileTexts::tr("address：%1 超出范围 %2-%3")
                              .arg(address.isDouble() ? numberText(number) : ProfileTexts::tr("不是数字"))
                              .arg(kLowestAssignedAddress)
                              .arg(kHighestAssignedAddress));
        profile.address = quint8(number);
    }
    // A missing or non-text writtenBy becomes an empty string and does not fail the load.
    profile.writtenBy = root.value(QStringLiteral("writtenBy")).toString();
    return ProfileLoad{ profile, {} };
}

QByteArray profileJson(const Profile &profile, const QString &writtenBy)
{
    QJsonObject parameters;
    for (int row = 0; row < kParameterCount; ++row) {
        const quint16 word = profile.words[std::size_t(row)];
        // The reverse of wordOf: word 12500 in row 0 is written as 1.25, other rows as the word
        // itself.
        parameters.insert(QLatin1String(kParameterKeys[std::size_t(row)]), row == 0 ? word / kScaleFactor : double(word));
    }
    QJsonObject root{ { QStringLiteral("format"), kFormat },
                      { QStringLiteral("version"), kProfileVersion },
                      { QStringLiteral("writtenBy"), writtenBy },
                      { QStringLiteral("parameters"), parameters } };
    // Without an address the key is left out, which parseProfile reads back as unset.
    if (profile.address)
        root.insert(QStringLiteral("address"), int(*profile.address));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ProfileDiff::any() const
{
    return addressDiffers || std::find(differs.begin(), differs.end(), true) != differs.end();
}

ProfileDiff diffProfile(const SensorValues &sensor, const Profile &profile)
{
    ProfileDiff diff;
    for (std::size_t row = 0; row < std::size_t(kParameterCount); ++row)
        diff.differs[row] = sensor.words[row] != profile.words[row];
    // A profile that names no address never counts as differing in it.
    diff.addressDiffers = profile.address && sensor.address != profile.address;
    return diff;
}

Request parameterRead(quint8 station, int row, quint8 readFunction)
{
    // The window's parameter read with its start register at 0: register row + 4, one register.
    return readRegisters(station, readFunction, quint8(row + 4), 1);
}

std::vector<PlannedRequest> applyPlan(quint8 station, const SensorValues &sensor, const Profile &profile, quint8 readFunction)
{
    // Only differing rows are written; a sensor that already matches gets the reads alone.
    const ProfileDiff diff = diffProfile(sensor, profile);
    std::vector<PlannedRequest> plan;
    for (int row = 0; row < kParameterCount; ++row) {
        if (diff.differs[std::size_t(row)])
            plan.push_back({ PlannedRequest::Step::WriteParameter, row, writeParameter(station, row, profile.words[std::size_t(row)]) });
    }
    // Parameter writes and the address change go to the old station, the reads to the new one.
    // Moving from 1 to 5, everything up to the change is sent to 1 and the reads to 5, so the
    // order must stay.
    quint8 finalStation = station;
    // addressDiffers implies that the profile holds an address, which makes the dereference valid.
    // No change is planned when the requests already go to that address.
    if (diff.addressDiffers && *profile.address != station) {
        // Row -1 marks a step that belongs to no parameter.
        plan.push_back({ PlannedRequest::Step::ChangeAddress, -1, changeAddress(station, *profile.address) });
        finalStation = *profile.address;
    }
    // Every row is read back, including those not written, so the result can be compared with the
    // whole profile.
    for (int row = 0; row < kParameterCount; ++row)
        plan.push_back({ PlannedRequest::Step::ReadParameter, row, parameterRead(finalStation, row, readFunction) });
    return plan;
}

} // namespace lux
