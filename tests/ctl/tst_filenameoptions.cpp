// Every luxctl option that names a file takes the name's bytes: a name that is not UTF-8 is read
// or written exactly as given, no other file appears beside it, and a message shows the bytes
// it cannot show as text escaped (\xE9), never as a replacement character.
#include "bytenameddir.h"
#include "luxctlrun.h"
#include "simulator.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

class tst_FileNameOptions : public QObject
{
    Q_OBJECT
private slots:
    void readsOrWritesExactlyThatFile_data();
    void readsOrWritesExactlyThatFile();
    void commissionProfileAndRecord();
    void namesShownEscaped_data();
    void namesShownEscaped();
};

namespace {

constexpr int kLongWait = 60000;

const QByteArray kFactoryProfile = R"({"format": "luxprofile", "version": 1,
 "parameters": {"scale": 1, "mode": 1, "interval": 1, "offset": 1000}})";
const QByteArray kSiteProfile = R"({"format": "luxprofile", "version": 1,
 "parameters": {"scale": 1.5, "mode": 1, "interval": 60, "offset": 900}})";

bool writeBytes(const ByteNamedDir &dir, const QByteArray &name, const QByteArray &content)
{
    const int fd = ::open((dirBytes(dir) + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && whole;
}

std::optional<QByteArray> readBytes(const ByteNamedDir &dir, const QByteArray &name)
{
    const int fd = ::open((dirBytes(dir) + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    return content;
}

// "@" stands for the file's name, "DEVICE" for the simulated sensor's line.
QList<QByteArray> expand(const QList<QByteArray> &arguments, const QByteArray &name, const QByteArray &device)
{
    QList<QByteArray> expanded;
    for (const QByteArray &argument : arguments)
        expanded << (argument == "@" ? name : argument == "DEVICE" ? device : argument);
    return expanded;
}

QString withoutTimes(QString text)
{
    return text.replace(QRegularExpression("\\d{4}-\\d\\d-\\d\\dT[0-9:.]+[+-]\\d\\d:\\d\\d"), "T")
        .replace(QRegularExpression("\"luxctl [^\"]+\""), "\"luxctl V\"")
        .replace(QRegularExpression("\"ms\":\\d+"), "\"ms\":N");
}

} // namespace

void tst_FileNameOptions::readsOrWritesExactlyThatFile_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("before"); // the file's content before the run; null: no file
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QByteArray>("after"); // how the file begins after the run

    const QString factoryRead = QStringLiteral("scale     1.0000\nmode      1\ninterval  1\noffset    1000\n");
    const QByteArray savedProfile = "{\n    \"format\": \"luxprofile\",\n    \"parameters\": {\n        \"interval\": 1,\n";
    QTest::newRow("profile read --save, Latin-1") << QByteArray("caf\xE9.luxprofile") << QByteArray()
                                                  << QList<QByteArray>{ "--device", "DEVICE", "profile", "read", "--save", "@" }
                                                  << 0 << factoryRead << savedProfile;
    QTest::newRow("profile read --save over an old file, invalid UTF-8")
        << QByteArray("old\xFF\xFE.luxprofile") << QByteArray("old content\n")
        << QList<QByteArray>{ "--device", "DEVICE", "profile", "read", "--save", "@" } << 0 << factoryRead << savedProfile;
    QTest::newRow("profile diff") << QByteArray("\xFF\xFE.luxprofile") << kSiteProfile
                                  << QList<QByteArray>{ "--device", "DEVICE", "--json", "profile", "diff", "@" } << 5
                                  << QStringLiteral("{\"differs\":true,\"param\":\"scale\",\"profile\":1.5,\"sensor\":1,\"station\":1}\n"
                                                    "{\"differs\":false,\"param\":\"mode\",\"profile\":1,\"sensor\":1,\"station\":1}\n"
                                                    "{\"differs\":true,\"param\":\"interval\",\"profile\":60,\"sensor\":1,\"station\":1}\n"
                                                    "{\"differs\":true,\"param\":\"offset\",\"profile\":900,\"sensor\":1000,\"station\":1}\n")
                                  << kSiteProfile;
    QTest::newRow("bus --check, valid and invalid UTF-8 mixed")
        << QByteArray("\xE5\xA4\x9C\xE9.luxprofile") << kFactoryProfile
        << QList<QByteArray>{ "--device", "DEVICE", "--stations", "1", "bus", "--check", "@" } << 0
        << QStringLiteral("station 1  same\n") << kFactoryProfile;
    QTest::newRow("--config") << QByteArray("caf\xE9.ini") << QByteArray("json = true\nstation = 1\n")
                              << QList<QByteArray>{ "--config", "@", "--device", "DEVICE", "read" } << 0
                              << QStringLiteral("{\"time\":\"T\",\"station\":1,\"outcome\":\"answered\",\"ms\":N,\"lux\":500,"
                                                "\"temperature\":23.45,\"humidity\":60,\"request\":\"01 03 00 00 00 03 05 CB\","
                                                "\"reply\":\"01 03 06 01 F4 09 29 17 70 4D 31\"}\n")
                              << QByteArray("json = true\n");
}

void tst_FileNameOptions::readsOrWritesExactlyThatFile()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, before);
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QByteArray, after);
    QTemporaryDir simDir;
    const auto sim = startSimulator(simDir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const QByteArray device = QFile::encodeName(QFileInfo(sim->link).symLinkTarget());
    ByteNamedDir here;
    if (!before.isNull())
        QVERIFY(writeBytes(here, name, before));

    const LuxctlRun run = runLuxctlBytes(expand(arguments, name, device), here.path());
    QVERIFY2(run.status == status, qPrintable(run.err));
    QCOMPARE(withoutTimes(run.out), out);
    QCOMPARE(entries(here), QList<QByteArray>{ name });
    const std::optional<QByteArray> content = readBytes(here, name);
    QVERIFY(content);
    QVERIFY2(content->startsWith(after), content->constData());
}

// commission --profile and --record: the profile applied to the sensor is the one named, the row
// goes to the record named.
void tst_FileNameOptions::commissionProfileAndRecord()
{
    QTemporaryDir simDir;
    const auto sim = startSimulator(simDir.path(), 1, { "--steady", "--fresh", "--stations", "1-5" });
    QVERIFY(sim);
    const QByteArray device = QFile::encodeName(QFileInfo(sim->link).symLinkTarget());
    ByteNamedDir here;
    const QByteArray profile("site\xE9.luxprofile");
    const QByteArray record("\xE8\xAE\xB0\xE5\xBD\x95\xFF.csv");
    QVERIFY(writeBytes(here, profile, kSiteProfile));

    QProcess commission;
    commission.setProcessEnvironment(chineseLocale());
    commission.setWorkingDirectory(here.path());
    commission.start("/bin/sh", byteArguments(luxctl(), { "--device", device, "--json", "commission", "--first", "5", "--profile",
                                                          profile, "--record", record, "--count", "1" }));
    QString output;
    const auto said = [&](const QString &what) {
        output += QString::fromUtf8(commission.readAllStandardOutput());
        return output.contains(what);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(said("{\"event\":\"waiting\",\"address\":5}\n"), qPrintable(output), kLongWait);
    sim->write("next\n");
    QTRY_COMPARE_WITH_TIMEOUT(commission.state(), QProcess::NotRunning, kLongWait);
    QVERIFY2(commission.exitCode() == 0, commission.readAllStandardError().constData());
    QVERIFY2(said("\"scale\":1.5000,\"mode\":1,\"interval\":60,\"offset\":900}\n"), qPrintable(output));

    QCOMPARE(entries(here), (QList<QByteArray>{ profile, record }));
    const std::optional<QByteArray> rows = readBytes(here, record);
    QVERIFY(rows);
    QCOMPARE(withoutTimes(QString::fromUtf8(*rows)).section("\r\n", 1),
             QStringLiteral("T,%1,1,5,1.0000,1.5000,1,1,1,60,1000,900,yes,500,23.45,60,,\r\n").arg(QString::fromUtf8(device)));
}

void tst_FileNameOptions::namesShownEscaped_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QString>("err"); // how standard error begins

    QTest::newRow("profile diff, no such file") << QList<QByteArray>{ "--device", "DEVICE", "profile", "diff", "caf\xE9.luxprofile" }
                                                << QStringLiteral("luxctl: 配置文件 caf\\xE9.luxprofile 打不开：");
    QTest::newRow("a profile that is not one") << QList<QByteArray>{ "--device", "DEVICE", "profile", "apply", "not\xFF.luxprofile" }
                                               << QStringLiteral("luxctl: 配置文件 not\\xFF.luxprofile 不能使用：不是 JSON");
    QTest::newRow("--config, no such file") << QList<QByteArray>{ "--config", "\xE5\xA4\x9C\xE9.ini", "read" }
                                            << QStringLiteral("luxctl: --config：无法读取“夜\\xE9.ini”（");
    QTest::newRow("--csv in no directory") << QList<QByteArray>{ "--device", "DEVICE", "watch", "--interval", "50", "--csv", "none\xE9/night.csv" }
                                           << QStringLiteral("luxctl: CSV 文件 none\\xE9/night.csv：");
    QTest::newRow("--mqtt-password-file, no such file")
        << QList<QByteArray>{ "--device", "DEVICE", "publish", "--mqtt", "mqtt://127.0.0.1:1", "--mqtt-user", "u",
                              "--mqtt-password-file", "pass\xE9" }
        << QStringLiteral("luxctl: --mqtt-password-file pass\\xE9：");
    QTest::newRow("--mqtt-ca, no such file")
        << QList<QByteArray>{ "--device", "DEVICE", "publish", "--mqtt", "mqtts://127.0.0.1:1", "--mqtt-ca", "ca\xE9.crt" }
        << QStringLiteral("luxctl: MQTT: TLS (--mqtt-ca ca\\xE9.crt, --mqtt-cert -, --mqtt-key -)");
    // The serial library and the COMn links take Qt's conversion of a name: refused, never another.
    QTest::newRow("--device") << QList<QByteArray>{ "--device", "/dev/tty\xE9", "read" }
                              << QStringLiteral("luxctl: --device /dev/tty\\xE9：名称中有不是 UTF-8 的字节，无法按此名称打开\n");
    QTest::newRow("--settings-dir") << QList<QByteArray>{ "--settings-dir", "\xFF", "read" }
                                    << QStringLiteral("luxctl: --settings-dir \\xFF：名称中有不是 UTF-8 的字节，无法按此名称打开\n");
}

void tst_FileNameOptions::namesShownEscaped()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QString, err);
    QTemporaryDir simDir;
    const auto sim = startSimulator(simDir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const QByteArray device = QFile::encodeName(QFileInfo(sim->link).symLinkTarget());
    ByteNamedDir here;
    QVERIFY(writeBytes(here, "not\xFF.luxprofile", "offset=900"));
    const QList<QByteArray> before = entries(here);
    const LuxctlRun run = runLuxctlBytes(expand(arguments, {}, device), here.path());
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
    QVERIFY2(!run.err.contains(QChar(QChar::ReplacementCharacter)), qPrintable(run.err));
    QCOMPARE(entries(here), before);
}

QTEST_GUILESS_MAIN(tst_FileNameOptions)
#include "tst_filenameoptions.moc"
