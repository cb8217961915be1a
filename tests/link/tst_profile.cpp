// Profiles as plain data: the file read and written, checked against what the sensor accepts,
// compared with a sensor's values, and the requests that bring a sensor to a profile.
#include "link/hextext.h"
#include "link/profile.h"

#include <QTest>

using lux::PlannedRequest;
using lux::Profile;
using lux::SensorValues;

// Lets the two structs be used as test table columns, which take only types known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(lux::Profile)
Q_DECLARE_METATYPE(lux::SensorValues)

class tst_Profile : public QObject
{
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void saveLoadRoundTrip_data();
    void saveLoadRoundTrip();
    void diff_data();
    void diff();
    void plan_data();
    void plan();
    void ranges();
};

namespace {

// Builds a profile file around the given parameters. The rest argument lands between two members,
// so unless it is empty it must end with a comma; passing "" drops the version and still leaves
// valid JSON.
QByteArray file(const QByteArray &parameters, const QByteArray &rest = R"("version": 1, )")
{
    return R"({"format": "luxprofile", )" + rest + R"("parameters": {)" + parameters + "}}";
}

// The same settings as the words { 15000, 2, 60, 900 } used all through these tests: scale is
// stored in ten-thousandths, so 1.5 becomes 15000.
const QByteArray kSite = R"("scale": 1.5, "mode": 2, "interval": 60, "offset": 900)";

// The words stand in row order: scale, mode, interval, offset. Without an address the profile
// leaves the sensor's address open.
Profile profileOf(std::array<quint16, 4> words, std::optional<quint8> address = std::nullopt)
{
    Profile profile;
    profile.words = words;
    profile.address = address;
    return profile;
}

// The plan's frames as the request trace shows them, one string per request.
QStringList traces(const std::vector<PlannedRequest> &plan)
{
    QStringList out;
    // requestTrace ends each line with a blank, which trimmed removes so that the tables can hold
    // plain frames.
    for (const PlannedRequest &planned : plan)
        out << lux::requestTrace(planned.request.frame()).trimmed();
    return out;
}

} // namespace

void tst_Profile::load_data()
{
    QTest::addColumn<QByteArray>("json");
    // Error texts are compared in full, so a change of wording, range text or field name has to be
    // made here too.
    QTest::addColumn<QString>("error"); // empty: loads
    QTest::addColumn<Profile>("expected");

    // Expected by the first row; rows with an error pass an empty Profile, which load does not
    // look at.
    const Profile site = profileOf({ 15000, 2, 60, 900 });
    QTest::newRow("valid") << file(kSite) << QString() << site;
    QTest::newRow("valid with address") << file(kSite, R"("version": 1, "address": 7, )") << QString()
                                        << profileOf({ 15000, 2, 60, 900 }, 7);
    // Lower ends for scale and mode, upper ends for interval and offset, all of them included: 0.2
    // becomes 2000.
    QTest::newRow("range ends") << file(R"("scale": 0.2, "mode": 1, "interval": 65000, "offset": 2000)") << QString()
                                << profileOf({ 2000, 1, 65000, 2000 });
    // The other ends. 5.0 becomes 50000, which still fits the 16-bit word.
    QTest::newRow("scale top, four decimals") << file(R"("scale": 5.0, "mode": 1, "interval": 1, "offset": 50)") << QString()
                                              << profileOf({ 50000, 1, 1, 50 });
    QTest::newRow("missing field") << file(R"("scale": 1.5, "mode": 2, "offset": 900)")
                                   << QStringLiteral("缺少 interval（主动上传定时间隔）") << Profile{};
    QTest::newRow("offset out of range") << file(R"("scale": 1.5, "mode": 2, "interval": 60, "offset": 3000)")
                                         << QStringLiteral("offset（偏移量）：3000 超出范围 50-2000") << Profile{};
    QTest::newRow("offset below range") << file(R"("scale": 1.5, "mode": 2, "interval": 60, "offset": 49)")
                                        << QStringLiteral("offset（偏移量）：49 超出范围 50-2000") << Profile{};
    // 5.0001 has only four decimals and becomes 50001, one step above the top, so the range is
    // what fails.
    QTest::newRow("scale out of range") << file(R"("scale": 5.0001, "mode": 2, "interval": 60, "offset": 900)")
                                        << QStringLiteral("scale（量程缩放系数）：5.0001 超出范围 0.2000-5.0000") << Profile{};
    // 1.23456 would be 12345.6 steps. It is refused rather than rounded, so a profile does not
    // load with another value than its file shows.
    QTest::newRow("scale finer than the sensor") << file(R"("scale": 1.23456, "mode": 2, "interval": 60, "offset": 900)")
                                                 << QStringLiteral("scale（量程缩放系数）：1.23456 的小数超过四位") << Profile{};
    QTest::newRow("mode 0") << file(R"("scale": 1, "mode": 0, "interval": 60, "offset": 900)")
                            << QStringLiteral("mode（通讯方式）：0 超出范围 1-2") << Profile{};
    // Only scale may have a fraction; 2.5 is neither rounded nor cut.
    QTest::newRow("interval not whole") << file(R"("scale": 1, "mode": 1, "interval": 2.5, "offset": 900)")
                                        << QStringLiteral("interval（主动上传定时间隔）：2.5 不是整数") << Profile{};
    // The text "1" is not taken as the number 1.
    QTest::newRow("value as text") << file(R"("scale": 1, "mode": "1", "interval": 1, "offset": 900)")
                                   << QStringLiteral("mode（通讯方式）不是数字") << Profile{};
    // Addresses run from 1 to 35, and one that is out of range fails the whole file although it is
    // optional.
    QTest::newRow("address out of range") << file(kSite, R"("version": 1, "address": 36, )")
                                          << QStringLiteral("address：36 超出范围 1-35") << Profile{};
    QTest::newRow("unknown version") << file(kSite, R"("version": 2, )")
                                     << QStringLiteral("不认识格式版本 2（本程序读取版本 1）") << Profile{};
    // The empty rest leaves the version out, which is reported differently from a version that is
    // not known.
    QTest::newRow("no version") << file(kSite, "") << QStringLiteral("缺少格式版本 \"version\"") << Profile{};
    QTest::newRow("another JSON file") << QByteArray(R"({"scale": 1})")
                                       << QStringLiteral("不是 luxprofile 文件（没有 \"format\": \"luxprofile\"）") << Profile{};
    QTest::newRow("not JSON") << QByteArray("scale=1.5\n")
                              << QStringLiteral("不是 JSON：illegal value（第 1 字节）") << Profile{};
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("不是 JSON：illegal value（第 0 字节）") << Profile{};
}

void tst_Profile::load()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    QFETCH(Profile, expected);
    const lux::ProfileLoad loaded = lux::parseProfile(json);
    QCOMPARE(loaded.error, error);
    // A load gives either a profile or an error text, not both and not neither.
    QCOMPARE(loaded.profile.has_value(), error.isEmpty());
    if (loaded.profile) {
        Profile got = *loaded.profile;
        // Cleared so that the name of the writing program cannot decide the comparison; the round
        // trip below checks it.
        got.writtenBy.clear();
        QCOMPARE(got, expected);
    }
}

void tst_Profile::saveLoadRoundTrip_data()
{
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QByteArray>("bytes");
    // The exact bytes are fixed: keys in alphabetical order, four blanks per level and a newline
    // at the end. No address line appears when the profile has none.
    QTest::newRow("site") << profileOf({ 15000, 2, 60, 900 }) << QByteArray(R"({
    "format": "luxprofile",
    "parameters": {
        "interval": 60,
        "mode": 2,
        "offset": 900,
        "scale": 1.5
    },
    "version": 1,
    "writtenBy": "luxtool 9.8.7"
}
)");
    // 12345 is written as 1.2345 and must come back as 12345, so the way through a double may not
    // lose the last step.
    QTest::newRow("with address, finest scale") << profileOf({ 12345, 1, 65000, 50 }, 35) << QByteArray(R"({
    "address": 35,
    "format": "luxprofile",
    "parameters": {
        "interval": 65000,
        "mode": 1,
        "offset": 50,
        "scale": 1.2345
    },
    "version": 1,
    "writtenBy": "luxtool 9.8.7"
}
)");
}

void tst_Profile::saveLoadRoundTrip()
{
    QFETCH(Profile, profile);
    QFETCH(QByteArray, bytes);
    const QByteArray saved = lux::profileJson(profile, QStringLiteral("luxtool 9.8.7"));
    QCOMPARE(saved, bytes);
    const lux::ProfileLoad loaded = lux::parseProfile(saved);
    // Stops here with the parser's own message; the lines below dereference the profile.
    QVERIFY2(loaded.profile, qPrintable(loaded.error));
    QCOMPARE(loaded.profile->writtenBy, QStringLiteral("luxtool 9.8.7"));
    Profile expected = profile;
    // The profile from the table has no writer's name, so the one just checked is copied in before
    // the two are compared as a whole.
    expected.writtenBy = loaded.profile->writtenBy;
    QCOMPARE(*loaded.profile, expected);
    // Saving what was loaded gives the same bytes again, so opening and saving a file does not
    // alter it.
    QCOMPARE(lux::profileJson(*loaded.profile, loaded.profile->writtenBy), bytes);
}

void tst_Profile::diff_data()
{
    QTest::addColumn<SensorValues>("sensor");
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<QList<bool>>("differs"); // the four rows, then the address
    const Profile site = profileOf({ 15000, 2, 60, 900 });
    const Profile siteAt5 = profileOf({ 15000, 2, 60, 900 }, 5);
    QTest::newRow("same") << SensorValues{ { 15000, 2, 60, 900 }, 1 } << site << QList<bool>{ false, false, false, false, false };
    // Address 1 is not a difference here, because the profile names none.
    QTest::newRow("factory sensor") << SensorValues{ { 10000, 1, 1, 1000 }, 1 } << site
                                    << QList<bool>{ true, true, true, true, false };
    QTest::newRow("offset only") << SensorValues{ { 15000, 2, 60, 1000 }, 1 } << site << QList<bool>{ false, false, false, true, false };
    // An unread mode cannot be shown to match, so it counts as different. The unknown address does
    // not, as this profile asks for no address.
    QTest::newRow("a read that failed differs") << SensorValues{ { 15000, std::nullopt, 60, 900 }, std::nullopt } << site
                                                << QList<bool>{ false, true, false, false, false };
    QTest::newRow("address differs") << SensorValues{ { 15000, 2, 60, 900 }, 1 } << siteAt5 << QList<bool>{ false, false, false, false, true };
    // Once the profile does name an address, an unknown one counts as different, like an unread
    // row.
    QTest::newRow("address unknown") << SensorValues{ { 15000, 2, 60, 900 }, std::nullopt } << siteAt5
                                     << QList<bool>{ false, false, false, false, true };
    QTest::newRow("address same") << SensorValues{ { 15000, 2, 60, 900 }, 5 } << siteAt5 << QList<bool>{ false, false, false, false, false };
}

void tst_Profile::diff()
{
    QFETCH(SensorValues, sensor);
    QFETCH(Profile, profile);
    QFETCH(QList<bool>, differs);
    const lux::ProfileDiff diff = lux::diffProfile(sensor, profile);
    const QList<bool> got{ diff.differs[0], diff.differs[1], diff.differs[2], diff.differs[3], diff.addressDiffers };
    QCOMPARE(got, differs);
    // any() must cover the address as well as the four rows: with only the address different it is
    // still true.
    QCOMPARE(diff.any(), differs.contains(true));
}

void tst_Profile::plan_data()
{
    QTest::addColumn<int>("station");
    QTest::addColumn<SensorValues>("sensor");
    QTest::addColumn<Profile>("profile");
    QTest::addColumn<int>("readFunction");
    QTest::addColumn<QStringList>("frames");
    // Row n is read from register 4 + n, one request per row, so a failed read concerns one
    // parameter only.
    const QStringList readBackAt1{ "01 03 00 04 00 01 C5 CB", "01 03 00 05 00 01 94 0B", "01 03 00 06 00 01 64 0B",
                                   "01 03 00 07 00 01 35 CB" };
    // The same four reads sent to station 5; address and CRC are all that changes.
    const QStringList readBackAt5{ "05 03 00 04 00 01 C4 4F", "05 03 00 05 00 01 95 8F", "05 03 00 06 00 01 65 8F",
                                   "05 03 00 07 00 01 34 4F" };

    // Nothing differs, so nothing is written, yet all four rows are read back.
    QTest::newRow("same: only the read-back") << 1 << SensorValues{ { 15000, 2, 60, 900 }, 1 }
                                              << profileOf({ 15000, 2, 60, 900 }) << 3 << readBackAt1;
    // Writes go to register 0x0A04 + row, while reads use 4 + row. The values are the profile's
    // words in hex: 15000 is 3A98, 60 is 003C and 900 is 0384.
    QTest::newRow("every row, in row order")
        << 1 << SensorValues{ { 10000, 1, 1, 1000 }, 1 } << profileOf({ 15000, 2, 60, 900 }) << 3
        << QStringList{ "01 06 0A 04 3A 98 D8 D9", "01 06 0A 05 00 02 1B D2", "01 06 0A 06 00 3C 6A 02", "01 06 0A 07 03 84 3B 40" }
               + readBackAt1;
    // Row 1 was not read, so it is written although the sensor may already hold 2; the other rows
    // match and are left out.
    QTest::newRow("unread row written") << 1 << SensorValues{ { 15000, std::nullopt, 60, 900 }, 1 }
                                        << profileOf({ 15000, 2, 60, 900 }) << 3
                                        << QStringList{ "01 06 0A 05 00 02 1B D2" } + readBackAt1;
    // The offset is written while the sensor still answers at 1. The address change, a write of 5
    // to register 0x0B00, is itself sent to 1, and from then on only station 5 answers. Any other
    // order would send requests to an address where nothing listens.
    QTest::newRow("address last, read back at the new one")
        << 1 << SensorValues{ { 15000, 2, 60, 1000 }, 1 } << profileOf({ 15000, 2, 60, 900 }, 5) << 3
        << QStringList{ "01 06 0A 07 03 84 3B 40", "01 06 0B 00 00 05 4B ED" } + readBackAt5;
    // The function code is the caller's choice for the read-back; registers and order stay the
    // same.
    QTest::newRow("read function 4") << 1 << SensorValues{ { 15000, 2, 60, 900 }, 1 } << profileOf({ 15000, 2, 60, 900 }) << 4
                                     << QStringList{ "01 04 00 04 00 01 70 0B", "01 04 00 05 00 01 21 CB", "01 04 00 06 00 01 D1 CB",
                                                     "01 04 00 07 00 01 80 0B" };
}

void tst_Profile::plan()
{
    QFETCH(int, station);
    QFETCH(SensorValues, sensor);
    QFETCH(Profile, profile);
    QFETCH(int, readFunction);
    QFETCH(QStringList, frames);
    const std::vector<PlannedRequest> plan = lux::applyPlan(quint8(station), sensor, profile, quint8(readFunction));
    QCOMPARE(traces(plan), frames);
    // Steps name what each frame is for: writes, at most one address change, then four reads.
    const auto firstRead = std::find_if(plan.begin(), plan.end(),
                                        [](const PlannedRequest &p) { return p.step == PlannedRequest::Step::ReadParameter; });
    // Also catches a plan without any read, where firstRead equals end and the distance is 0.
    // QCOMPARE returns on failure, so the loop below sees exactly four entries.
    QCOMPARE(std::distance(firstRead, plan.end()), 4);
    for (auto it = firstRead; it != plan.end(); ++it)
        QCOMPARE(it->row, int(std::distance(firstRead, it)));
}

void tst_Profile::ranges()
{
    // Index is the row: scale, mode, interval, offset. The load errors above quote the same range
    // texts.
    const QStringList texts{ lux::parameterRangeText(0), lux::parameterRangeText(1), lux::parameterRangeText(2),
                             lux::parameterRangeText(3) };
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    QCOMPARE(texts, (QStringList{ "0.2000-5.0000", "1-2", "1-65000", "50-2000" }));
    // Works on the stored word, not the displayed number: 1999 is 0.1999 and 50001 is 5.0001, each
    // one step outside.
    QVERIFY(lux::isAcceptedWord(0, 2000) && !lux::isAcceptedWord(0, 1999) && !lux::isAcceptedWord(0, 50001));
    QVERIFY(lux::isAcceptedWord(3, 2000) && !lux::isAcceptedWord(3, 2001) && !lux::isAcceptedWord(1, 3));
}

// No application object is created; these tests work on values in memory and need no event loop.
QTEST_APPLESS_MAIN(tst_Profile)
#include "tst_profile.moc"
