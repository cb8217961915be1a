// luxctl's profiles against the simulated sensor on a pseudo-terminal and against a libmodbus
// server nobody here wrote: read and saved, compared, applied with every value read back.
#include "luxctlrun.h"
#include "simulator.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_ProfileCtl : public QObject
{
    Q_OBJECT
private slots:
    void readSaveDiffApply();
    void applyGivesTheProfilesAddress();
    void refusedProfileSendsNothing_data();
    void refusedProfileSendsNothing();
    void applyAgainstLibmodbus();
};

namespace {

constexpr int kLongWait = 30000;

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

const QByteArray kSiteProfile = R"({"format": "luxprofile", "version": 1,
 "parameters": {"scale": 1.5, "mode": 1, "interval": 60, "offset": 900}})";

// The frames luxsim logged as received, in order.
QStringList framesIn(const QString &log)
{
    QStringList frames;
    static const QRegularExpression in(QStringLiteral("in  ([0-9A-F ]+)\n"));
    for (auto it = in.globalMatch(log); it.hasNext();)
        frames << it.next().captured(1).trimmed();
    return frames;
}

} // namespace

void tst_ProfileCtl::readSaveDiffApply()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady", "--log" });
    QVERIFY(sim);
    const QString device = QFileInfo(sim->link).symLinkTarget();
    const QString saved = dir.filePath("factory.luxprofile");

    const LuxctlRun read = runLuxctl({ "--device", device, "profile", "read", "--save", saved });
    QCOMPARE(read.status, 0);
    QCOMPARE(read.out, QStringLiteral("scale     1.0000\nmode      1\ninterval  1\noffset    1000\n"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll()).replace(QRegularExpression("\"luxctl [^\"]+\""), "\"luxctl V\"");
    QCOMPARE(text, QStringLiteral("{\n    \"format\": \"luxprofile\",\n    \"parameters\": {\n        \"interval\": 1,\n"
                                  "        \"mode\": 1,\n        \"offset\": 1000,\n        \"scale\": 1\n    },\n"
                                  "    \"version\": 1,\n    \"writtenBy\": \"luxctl V\"\n}\n"));

    const LuxctlRun same = runLuxctl({ "--device", device, "profile", "diff", saved });
    QCOMPARE(same.status, 0);
    QCOMPARE(same.out.count(QStringLiteral("  same\n")), 4);

    const QString site = writeFile(dir, "site.luxprofile", kSiteProfile);
    const LuxctlRun differs = runLuxctl({ "--device", device, "--json", "profile", "diff", site });
    QCOMPARE(differs.status, 5);
    QCOMPARE(differs.out, QStringLiteral(
        "{\"differs\":true,\"param\":\"scale\",\"profile\":1.5,\"sensor\":1,\"station\":1}\n"
        "{\"differs\":false,\"param\":\"mode\",\"profile\":1,\"sensor\":1,\"station\":1}\n"
        "{\"differs\":true,\"param\":\"interval\",\"profile\":60,\"sensor\":1,\"station\":1}\n"
        "{\"differs\":true,\"param\":\"offset\",\"profile\":900,\"sensor\":1000,\"station\":1}\n"));

    const qsizetype framesBefore = framesIn(sim->log()).size();
    const LuxctlRun applied = runLuxctl({ "--device", device, "profile", "apply", site });
    QCOMPARE(applied.status, 0);
    QCOMPARE(applied.out, QStringLiteral("scale     1.0000 -> 1.5000  written, read back 1.5000  verified\n"
                                         "mode      1 -> 1  unchanged, read back 1  verified\n"
                                         "interval  1 -> 60  written, read back 60  verified\n"
                                         "offset    1000 -> 900  written, read back 900  verified\n"));
    // Read, only the differences written, read back: on the line in that order.
    QTRY_COMPARE_WITH_TIMEOUT(framesIn(sim->log()).size(), framesBefore + 11, kLongWait);
    QCOMPARE(framesIn(sim->log()).mid(framesBefore),
             (QStringList{ "01 03 00 04 00 01 C5 CB", "01 03 00 05 00 01 94 0B", "01 03 00 06 00 01 64 0B", "01 03 00 07 00 01 35 CB",
                           "01 06 0A 04 3A 98 D8 D9", "01 06 0A 06 00 3C 6A 02", "01 06 0A 07 03 84 3B 40",
                           "01 03 00 04 00 01 C5 CB", "01 03 00 05 00 01 94 0B", "01 03 00 06 00 01 64 0B", "01 03 00 07 00 01 35 CB" }));

    const LuxctlRun after = runLuxctl({ "--device", device, "profile", "diff", site });
    QCOMPARE(after.status, 0);
}

void tst_ProfileCtl::applyGivesTheProfilesAddress()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const QString device = QFileInfo(sim->link).symLinkTarget();
    const QString profile = writeFile(dir, "at5.luxprofile", R"({"format": "luxprofile", "version": 1, "address": 5,
 "parameters": {"scale": 1, "mode": 1, "interval": 1, "offset": 1200}})");

    const LuxctlRun applied = runLuxctl({ "--device", device, "--json", "profile", "apply", profile });
    QCOMPARE(applied.status, 0);
    QVERIFY2(applied.out.endsWith(QStringLiteral(
                 "{\"param\":\"address\",\"profile\":5,\"station\":5,\"verified\":true,\"write\":\"answered\",\"written\":true}\n")),
             qPrintable(applied.out));
    QVERIFY2(applied.out.contains(QStringLiteral("\"after\":1200,\"before\":1000,\"param\":\"offset\",\"profile\":1200,"
                                                 "\"read\":\"answered\",\"station\":5,\"verified\":true,\"write\":\"answered\",\"written\":true}")),
             qPrintable(applied.out));

    const LuxctlRun atNew = runLuxctl({ "--device", device, "--station", "5", "profile", "diff", profile });
    QCOMPARE(atNew.status, 0);
    const LuxctlRun atOld = runLuxctl({ "--device", device, "--station", "1", "--timeout", "200", "profile", "diff", profile });
    QCOMPARE(atOld.status, 2);
}

void tst_ProfileCtl::refusedProfileSendsNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::newRow("offset out of range") << QByteArray(R"({"format": "luxprofile", "version": 1,
 "parameters": {"scale": 1.5, "mode": 1, "interval": 60, "offset": 3000}})")
                                         << QStringLiteral("offset（偏移量）：3000 超出范围 50-2000");
    // Qt says what is wrong with the JSON, in the operator's language (runLuxctl's is Chinese).
    QTest::newRow("not JSON") << QByteArray("offset=900") << QStringLiteral("不是 JSON：非法值（第 1 字节）");
}

void tst_ProfileCtl::refusedProfileSendsNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady", "--log" });
    QVERIFY(sim);
    const QString device = QFileInfo(sim->link).symLinkTarget();
    const QString path = writeFile(dir, "bad.luxprofile", file);
    for (const char *verb : { "diff", "apply" }) {
        const LuxctlRun run = runLuxctl({ "--device", device, "profile", verb, path });
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QStringLiteral("luxctl: 配置文件 %1 不能使用：%2\n").arg(path, error));
        QCOMPARE(run.out, QString());
    }
    // A read afterwards is the first frame the sensor hears.
    QCOMPARE(runLuxctl({ "--device", device, "read" }).status, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!framesIn(sim->log()).isEmpty(), kLongWait);
    QCOMPARE(framesIn(sim->log()), QStringList{ "01 03 00 00 00 03 05 CB" });
}

void tst_ProfileCtl::applyAgainstLibmodbus()
{
    const quint16 port = freePort();
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/modbusslave"), { "tcp", QString::number(port), "narrow" });
    QVERIFY(server.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return server.readAllStandardError().contains("ready") || server.state() != QProcess::Running; }, kLongWait));
    QCOMPARE(server.state(), QProcess::Running);
    QTemporaryDir dir;

    const QString site = writeFile(dir, "site.luxprofile", kSiteProfile);
    const LuxctlRun applied = runLuxctl({ "--modbus-tcp", loopbackAddress(port), "profile", "apply", site });
    QCOMPARE(applied.status, 0);
    QCOMPARE(applied.out, QStringLiteral("scale     1.0000 -> 1.5000  written, read back 1.5000  verified\n"
                                         "mode      1 -> 1  unchanged, read back 1  verified\n"
                                         "interval  1 -> 60  written, read back 60  verified\n"
                                         "offset    1000 -> 900  written, read back 900  verified\n"));

    // The firmware refuses this offset with exception 03: red, not verified, exit status 3.
    const QString wide = writeFile(dir, "wide.luxprofile", R"({"format": "luxprofile", "version": 1,
 "parameters": {"scale": 2, "mode": 1, "interval": 60, "offset": 1500}})");
    const LuxctlRun refused = runLuxctl({ "--modbus-tcp", loopbackAddress(port), "profile", "apply", wide });
    QCOMPARE(refused.status, 3);
    const QStringList lines = refused.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("scale     1.5000 -> 2.0000  written, read back 2.0000  verified"));
    QVERIFY2(QRegularExpression(QStringLiteral("^offset    900 -> 1500  write refused \\(.*03.*\\), read back 900  NOT VERIFIED$"))
                 .match(lines[3]).hasMatch(),
             qPrintable(lines[3]));
    const LuxctlRun json = runLuxctl({ "--modbus-tcp", loopbackAddress(port), "--json", "profile", "apply", wide });
    QCOMPARE(json.status, 3);
    QVERIFY2(json.out.contains(QStringLiteral("\"param\":\"offset\",\"profile\":1500,\"read\":\"answered\",\"station\":1,"
                                              "\"verified\":false,\"write\":\"refused\",\"writeException\":3,\"written\":true}")),
             qPrintable(json.out));
    server.kill();
    server.waitForFinished();
}

QTEST_GUILESS_MAIN(tst_ProfileCtl)
#include "tst_profilectl.moc"
