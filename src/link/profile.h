#pragma once

#include "requests.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace lux {

// A site's settings for a sensor, kept in a *.luxprofile file: the four parameters as the sensor
// stores them (register words) and, where one sensor's own settings are kept, its bus address.
//
// The file is JSON (also in docs/commissioning.md):
//   { "format": "luxprofile", "version": 1, "writtenBy": "luxtool 1.0.0",
//     "parameters": { "scale": 1.0, "mode": 1, "interval": 1, "offset": 1000 },
//     "address": 5 }
// scale as the window shows it (0.2000-5.0000, four decimals at most), the others whole numbers.

inline constexpr int kProfileVersion = 1;
inline constexpr int kParameterCount = 4;

// Register words each parameter row takes (what the sensor accepts; it refuses others with 03).
struct WordRange
{
    quint16 low = 0;
    quint16 high = 0;
};
inline constexpr std::array<WordRange, kParameterCount> kParameterRanges{ {
    { 2000, 50000 }, // range scaling x10000: 0.2000-5.0000
    { 1, 2 },        // 1 query, 2 active upload and query
    { 1, 65000 },    // upload interval
    { 50, 2000 },    // offset, 1000 in the middle
} };
// The addresses the address change gives.
inline constexpr int kLowestAssignedAddress = 1;
inline constexpr int kHighestAssignedAddress = 35;

// The names of the rows in files and on luxctl's command line, and as the window captions them.
inline constexpr std::array<const char *, kParameterCount> kParameterKeys{ "scale", "mode", "interval", "offset" };
QString parameterCaption(int row); // "量程缩放系数", "通讯方式", "主动上传定时间隔", "偏移量"
// "0.2000-5.0000", "1-2", "1-65000", "50-2000".
QString parameterRangeText(int row);
bool isAcceptedWord(int row, quint16 word);

struct Profile
{
    std::array<quint16, kParameterCount> words{ 10000, 1, 1, 1000 };
    std::optional<quint8> address;
    QString writtenBy; // the program and version that saved it; informative only

    friend bool operator==(const Profile &, const Profile &) = default;
};

struct ProfileLoad
{
    std::optional<Profile> profile;
    QString error; // when there is no profile: what is wrong, naming the field and its range
};

// Reads a profile file's bytes; every value is checked against what the sensor accepts.
ProfileLoad parseProfile(QByteArrayView json);
// The file's bytes, stable: saving what was loaded gives the same bytes again.
QByteArray profileJson(const Profile &profile, const QString &writtenBy);

// What a sensor was read to hold: nothing where the read did not succeed.
struct SensorValues
{
    std::array<std::optional<quint16>, kParameterCount> words;
    std::optional<quint8> address;

    friend bool operator==(const SensorValues &, const SensorValues &) = default;
};

struct ProfileDiff
{
    std::array<bool, kParameterCount> differs{}; // unknown on the sensor counts as differing
    bool addressDiffers = false;                 // only where the profile holds an address

    bool any() const;
    friend bool operator==(const ProfileDiff &, const ProfileDiff &) = default;
};
ProfileDiff diffProfile(const SensorValues &sensor, const Profile &profile);

// One request of applying a profile: what it is for, and the frame.
struct PlannedRequest
{
    enum class Step : quint8 { WriteParameter, ChangeAddress, ReadParameter };
    Step step = Step::ReadParameter;
    int row = -1; // parameter row, -1 for the address change
    Request request;
};

// Writing the differences to the sensor at `station` with function code `readFunction` for the
// reads: each differing parameter written in row order, then the address change when the
// profile gives another address, then every parameter read back at the address the sensor then
// has (an answer there proves the address too).
std::vector<PlannedRequest> applyPlan(quint8 station, const SensorValues &sensor, const Profile &profile,
                                      quint8 readFunction = 0x03);

// The register read back for a parameter row (the window's start register 0 plus row plus 4).
Request parameterRead(quint8 station, int row, quint8 readFunction = 0x03);

} // namespace lux
