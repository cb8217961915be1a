// luxctl as a script runs it, against the simulated sensor on a pseudo-terminal: what it prints,
// the exit status of each outcome, the CSV of a watch, and a watch ended by a signal.
#include "bytenameddir.h"
#include "luxctlrun.h"
#include "simulator.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>
#include <sys/stat.h>

class tst_Luxctl : public QObject
{
    Q_OBJECT
private slots:
    void readPrintsOneJsonLine();
    void exitStatusPerOutcome_data();
    void exitStatusPerOutcome();
    void portErrors_data();
    void portErrors();
    void directionControlRefusedByAPseudoTerminal_data();
    void directionControlRefusedByAPseudoTerminal();
    void watchWritesTheRecordersCsv();
    void signalEndsWatchWithWholeRows();
    void parametersAndAddress();
    void listenTakesPushedFrames();
    void scanFindsRateAndAddress();
    void busAsksADeadStationLessOften();
    void watchRidesOutAPulledAdapter();
    void busKeepsEachStationsValues();
    void watchKeepsItsIntervalOnADeadStation();
    void csvNameTakenAsBytes_data();
    void csvNameTakenAsBytes();
};

namespace {

QStringList settingsDir(const QTemporaryDir &dir)
{
    return { QStringLiteral("--settings-dir"), dir.path() };
}

const QString kTime = QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d");

} // namespace

void tst_Luxctl::readPrintsOneJsonLine()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const QString device = QFileInfo(sim->link).symLinkTarget();
    const LuxctlRun run = runLuxctl({ "--device", device, "--json", "read" });
    QCOMPARE(run.status, 0);
    const QRegularExpression line(QStringLiteral(
        "^\\{\"time\":\"%1\",\"station\":1,\"outcome\":\"answered\",\"ms\":\\d+,\"lux\":500,\"temperature\":23.45,"
        "\"humidity\":60,\"request\":\"01 03 00 00 00 03 05 CB\",\"reply\":\"01 03 06 01 F4 09 29 17 70 4D 31\"\\}\n$").arg(kTime));
    QVERIFY2(line.match(run.out).hasMatch(), qPrintable(run.out + run.err));
    QCOMPARE(run.err, QString());

    // The same sensor by the window's port rule, and the line a person reads.
    const LuxctlRun human = runLuxctl(settingsDir(dir) + QStringList{ "--port", "COM1", "read" });
    QCOMPARE(human.status, 0);
    QVERIFY2(QRegularExpression(QString::fromUtf8("^500 lx  23.45 \u00B0C  60 %RH  answered \\d+ ms\n$")).match(human.out).hasMatch(),
             qPrintable(human.out));
}

void tst_Luxctl::exitStatusPerOutcome_data()
{
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("json"); // a part of the line

    QTest::newRow("answered") << QStringList{ "--steady" } << 0 << "\"outcome\":\"answered\"";
    QTest::newRow("refused") << QStringList{ "--refuse", "2" } << 3
                             << "\"outcome\":\"refused\",\"exception\":2,";
    QTest::newRow("garbled") << QStringList{ "--corrupt", "1" } << 4 << "\"outcome\":\"garbled\"";
    QTest::newRow("silent") << QStringList{ "--drop", "1" } << 2 << "\"outcome\":\"unanswered\",\"ms\":";
}

void tst_Luxctl::exitStatusPerOutcome()
{
    QFETCH(QStringList, simulator);
    QFETCH(int, status);
    QFETCH(QString, json);
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 2, simulator);
    QVERIFY(sim);
    const LuxctlRun run = runLuxctl(settingsDir(dir) + QStringList{ "--port", "COM2", "--timeout", "300", "--json", "read" });
    QCOMPARE(run.status, status);
    QVERIFY2(run.out.contains(json), qPrintable(run.out));
    QCOMPARE(run.out.count(QLatin1Char('\n')), 1);

    // Several exchanges keep going past a failure, and end with the worst.
    const LuxctlRun all = runLuxctl(settingsDir(dir) + QStringList{ "--port", "COM2", "--timeout", "300", "param", "get", "all" });
    QCOMPARE(all.status, status);
    QCOMPARE(all.out.count(QLatin1Char('\n')), 4);
}

void tst_Luxctl::portErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("no such device") << QStringList{ "--device", "/dev/luxctl-none", "read" }
                                    << QString::fromUtf8("/dev/luxctl-none 打不开：没有这个设备");
    QTest::newRow("a link that leads nowhere") << QStringList{ "--port", "COM3", "read" }
                                               << QString::fromUtf8("COM3 打不开：链接 COM3 指向的");
    QTest::newRow("usage") << QStringList{ "--station", "300", "read" } << QStringLiteral("--station：应为 0 到 247");
    // Refused at once: an open of a FIFO would wait for a reader for good.
    QTest::newRow("--csv a FIFO with no reader")
        << QStringList{ "--port", "COM4", "watch", "--interval", "50", "--csv", "{dir}/readings.fifo" }
        << QString::fromUtf8("CSV 文件 {dir}/readings.fifo：readings.fifo 是命名管道（FIFO），不是普通文件，未写入");
    QTest::newRow("--csv a link") << QStringList{ "--port", "COM4", "watch", "--interval", "50", "--csv", "{dir}/COM3" }
                                  << QString::fromUtf8("CSV 文件 {dir}/COM3：COM3 是符号链接，不是普通文件，未写入");
    QTest::newRow("a parameter value the sensor cannot take") << QStringList{ "--port", "COM4", "param", "set", "scale", "7" }
                                                              << QString::fromUtf8("param set scale：“7”不是传感器能接受的值");
}

void tst_Luxctl::portErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("COM3")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("readings.fifo")).constData(), 0600), 0);
    arguments.replaceInStrings("{dir}", dir.path());
    error.replace("{dir}", dir.path());
    const auto sim = startSimulator(dir.path(), 4, { "--steady", "--log" });
    QVERIFY(sim);
    const LuxctlRun run = runLuxctl(settingsDir(dir) + arguments);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("luxctl: ") + error), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // A value refused before anything is sent never reaches the line.
    QVERIFY2(!sim->log().contains(QLatin1String("01 06 0A 04")), qPrintable(sim->log()));
}

void tst_Luxctl::directionControlRefusedByAPseudoTerminal_data()
{
    QTest::addColumn<QByteArray>("ini"); // luxtool.ini of the settings directory
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    QTest::newRow("--rts toggle") << QByteArray() << QStringList{ "--port", "COM4", "--rts", "toggle", "read" }
                                  << QString::fromUtf8("此端口不支持 RS-485 方向控制（RTS 发送时有效）");
    QTest::newRow("the window's choice") << QByteArray("[line]\ndtr=off\n") << QStringList{ "--port", "COM4", "read" }
                                         << QString::fromUtf8("此端口不支持 RS-485 方向控制（DTR 关）");
    QTest::newRow("the option over the window's choice")
        << QByteArray("[line]\nrts=toggle\n") << QStringList{ "--port", "COM4", "--rts", "on", "read" }
        << QString::fromUtf8("此端口不支持 RS-485 方向控制（RTS 开）");
    QTest::newRow("a port assigned a gateway") << QByteArray() << QStringList{ "--port", "COM7", "--dtr", "on", "read" }
                                               << QString::fromUtf8("--rts 和 --dtr 只用于串口；COM7 分配的是网关 127.0.0.1:1 (RTU over TCP)");
}

void tst_Luxctl::directionControlRefusedByAPseudoTerminal()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QFile settings(dir.filePath("luxtool.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly) && settings.write(ini) == ini.size());
    settings.close();
    QFile ports(dir.filePath("ports.ini"));
    QVERIFY(ports.open(QIODevice::WriteOnly) && ports.write("[ports]\nCOM7=rtu-tcp://127.0.0.1:1\n") > 0);
    ports.close();
    const auto sim = startSimulator(dir.path(), 4, { "--steady", "--log" });
    QVERIFY(sim);
    const LuxctlRun run = runLuxctl(settingsDir(dir) + arguments);
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.startsWith(QStringLiteral("luxctl: ")) && run.err.contains(error), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // Refused at the open: no request reached the line.
    QVERIFY2(!sim->log().contains(QLatin1String("01 03")), qPrintable(sim->log()));
}

void tst_Luxctl::watchWritesTheRecordersCsv()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const LuxctlRun run = runLuxctl(settingsDir(dir) + QStringList{ "watch", "--interval", "50", "--count", "20", "--csv", "-" });
    QCOMPARE(run.status, 0);
    QStringList lines = run.out.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString()); // every record ends with CR LF
    QCOMPARE(lines.size(), 21);
    QCOMPARE(lines.takeFirst(), QStringLiteral("time,station,lux,temperature,humidity,outcome"));
    const QRegularExpression row(QStringLiteral("^%1,1,500,23.45,60,answered$").arg(kTime));
    for (const QString &line : std::as_const(lines))
        QVERIFY2(row.match(line).hasMatch(), qPrintable(line));
}

void tst_Luxctl::signalEndsWatchWithWholeRows()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const QString csv = dir.filePath("night.csv");
    for (const int signal : { SIGTERM, SIGINT }) {
        QFile::remove(csv);
        QProcess watch;
        watch.setProcessEnvironment(chineseLocale());
    watch.start(luxctl(), settingsDir(dir) + QStringList{ "--json", "watch", "--interval", "50", "--csv", csv });
        QVERIFY(watch.waitForStarted());
        const auto rows = [&] {
            QFile file(csv);
            return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') - 1 : 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rows() >= 5, 30000);
        ::kill(pid_t(watch.processId()), signal);
        QVERIFY(watch.waitForFinished(30000));
        QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
        QCOMPARE(watch.exitCode(), 0);

        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY(content.endsWith("\r\n"));
        // Every exchange printed is a row of the file, and every row is whole.
        const QByteArray printed = watch.readAllStandardOutput();
        QCOMPARE(content.count('\n') - 1, printed.count('\n'));
        for (const QByteArray &line : content.split('\n').mid(1, content.count('\n') - 1))
            QVERIFY2(line.endsWith(",1,500,23.45,60,answered\r"), line.constData());
    }
}

void tst_Luxctl::parametersAndAddress()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady", "--log" });
    QVERIFY(sim);
    const QStringList port = settingsDir(dir) + QStringList{ "--port", "COM1" };

    const LuxctlRun set = runLuxctl(port + QStringList{ "--json", "param", "set", "scale", "1.25" });
    QCOMPARE(set.status, 0);
    QVERIFY2(set.out.contains("\"request\":\"01 06 0A 04 30 D4 ") && set.out.contains("\"outcome\":\"answered\""), qPrintable(set.out));
    const LuxctlRun get = runLuxctl(port + QStringList{ "param", "get", "scale" });
    QCOMPARE(get.status, 0);
    QVERIFY2(get.out.startsWith("scale 1.2500  answered"), qPrintable(get.out));

    const LuxctlRun moved = runLuxctl(port + QStringList{ "address", "set", "7" });
    QCOMPARE(moved.status, 0);
    const LuxctlRun readBack = runLuxctl(port + QStringList{ "--json", "address", "get" });
    QCOMPARE(readBack.status, 0);
    QVERIFY2(readBack.out.contains("\"address\":7,\"request\":\"FA 25 02 00 00 01 99 FE\""), qPrintable(readBack.out));
    QCOMPARE(runLuxctl(port + QStringList{ "--station", "7", "read" }).status, 0);
    // The old address is silent now.
    QCOMPARE(runLuxctl(port + QStringList{ "--timeout", "200", "read" }).status, 2);
}

void tst_Luxctl::listenTakesPushedFrames()
{
    QTemporaryDir dir;
    // An upload interval of 1 is 50 ms here.
    const auto sim = startSimulator(dir.path(), 1, { "--steady", "--interval-unit", "50" });
    QVERIFY(sim);
    const QStringList port = settingsDir(dir) + QStringList{ "--port", "COM1" };
    QCOMPARE(runLuxctl(port + QStringList{ "param", "set", "mode", "2" }).status, 0);
    const LuxctlRun listen = runLuxctl(port + QStringList{ "--json", "listen", "--count", "3" });
    QCOMPARE(listen.status, 0);
    const QStringList lines = listen.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    const QRegularExpression pushed(QStringLiteral(
        "^\\{\"time\":\"%1\",\"station\":1,\"outcome\":\"answered\",\"lux\":500,\"temperature\":23.45,\"humidity\":60,"
        "\"reply\":\"01 03 06 01 F4 09 29 17 70 4D 31\"\\}$").arg(kTime));
    for (const QString &line : lines)
        QVERIFY2(pushed.match(line).hasMatch(), qPrintable(line));
}

void tst_Luxctl::scanFindsRateAndAddress()
{
    QTemporaryDir dir;
    // Only the simulator's port is scanned: the machine's own UARTs stay out of it.
    QFile ports(dir.filePath("ports.ini"));
    QVERIFY(ports.open(QIODevice::WriteOnly));
    ports.write("[General]\nonBoardPorts=false\n");
    ports.close();
    const auto sim = startSimulator(dir.path(), 3, { "--steady", "--only-baud", "19200", "--address", "12" });
    QVERIFY(sim);
    const QString device = QFileInfo(sim->link).symLinkTarget();
    for (const QStringList &mode : { QStringList{ "scan" }, QStringList{ "scan", "--sweep" } }) {
        const LuxctlRun run = runLuxctl(settingsDir(dir) + QStringList{ "--json" } + mode);
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("{\"port\":\"COM3\",\"device\":\"%1\",\"rate\":19200,\"address\":12,"
                                         "\"lux\":500,\"temperature\":23.45,\"humidity\":60}\n").arg(device));
    }
    const LuxctlRun elsewhere = runLuxctl(settingsDir(dir) + QStringList{ "--port", "COM2", "scan" });
    QCOMPARE(elsewhere.status, 1);
    QCOMPARE(elsewhere.err, QString::fromUtf8("luxctl: scan：COM2 不通往任何设备\n"));
}

void tst_Luxctl::busAsksADeadStationLessOften()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const LuxctlRun run = runLuxctl(settingsDir(dir) + QStringList{ "--timeout", "100", "--json", "bus", "--stations", "1,2",
                                                              "--interval", "150", "--count", "14" });
    QCOMPARE(run.status, 2); // the worst: station 2 never answers
    QStringList asked;
    static const QRegularExpression station(QStringLiteral("\"station\":(\\d+),\"outcome\":\"(\\w+)\""));
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = station.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        asked << match.captured(1) + QLatin1Char(' ') + match.captured(2);
    }
    // Three rounds of both; then station 2 every fourth round, station 1 in every one.
    QCOMPARE(asked, QStringList({ "1 answered", "2 unanswered", "1 answered", "2 unanswered", "1 answered", "2 unanswered",
                                  "1 answered", "1 answered", "1 answered", "1 answered", "2 unanswered",
                                  "1 answered", "1 answered", "1 answered" }));
}

// The adapter pulled out (the simulator killed, its terminal gone) and plugged back behind the same
// COMn: the watch goes on by itself; the ticks in between are rows without values.
void tst_Luxctl::watchRidesOutAPulledAdapter()
{
    QTemporaryDir dir;
    auto sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    const QString csv = dir.filePath("night.csv");
    QProcess watch;
    watch.setProcessEnvironment(chineseLocale());
    watch.start(luxctl(), settingsDir(dir) + QStringList{ "--port", "COM1", "watch", "--interval", "100", "--csv", csv });
    QVERIFY(watch.waitForStarted());
    const auto rows = [&] {
        QFile file(csv);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1)
                                              : QStringList();
    };
    QTRY_VERIFY_WITH_TIMEOUT(rows().size() >= 3, 30000);
    QVERIFY(sim->pull());
    QString said;
    QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromUtf8(watch.readAllStandardError())).contains(QString::fromUtf8("正在重试")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rows().last().endsWith(QLatin1String(",1,,,,disconnected")), 30000);
    sim = startSimulator(dir.path(), 1, { "--steady" });
    QVERIFY(sim);
    QTRY_VERIFY_WITH_TIMEOUT((said += QString::fromUtf8(watch.readAllStandardError())).contains(QString::fromUtf8("已重新连接")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(rows().last().endsWith(QLatin1String(",1,500,23.45,60,answered")), 30000);
    ::kill(pid_t(watch.processId()), SIGTERM);
    QVERIFY(watch.waitForFinished(30000));
    QCOMPARE(watch.exitCode(), 1);
    QVERIFY2(said.startsWith(QString::fromUtf8("luxctl: 串口已断开（COM1），正在重试…\nluxctl: 已重新连接 ")), qPrintable(said));

    // Answered, then only rows without values, then answered again: no reading invented, none lost.
    QStringList outcomes;
    for (const QString &row : rows()) {
        QVERIFY2(row.endsWith(QLatin1String(",1,500,23.45,60,answered")) || row.endsWith(QLatin1String(",1,,,,disconnected")), qPrintable(row));
        const QString outcome = row.section(QLatin1Char(','), -1);
        if (outcomes.isEmpty() || outcomes.last() != outcome)
            outcomes << outcome;
    }
    QCOMPARE(outcomes, QStringList({ "answered", "disconnected", "answered" }));
}

// Three sensors on one simulated line, the second dead: every reading goes with its own station.
void tst_Luxctl::busKeepsEachStationsValues()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { "--steady", "--stations", "1-3", "--silent", "2" });
    QVERIFY(sim);
    const LuxctlRun run = runLuxctl(settingsDir(dir) + QStringList{ "--timeout", "100", "bus", "--stations", "1-3", "--interval", "200", "--count", "3" });
    QCOMPARE(run.status, 2);
    const QRegularExpression lines(QString::fromUtf8("^station 1  500 lx  23.45 \u00B0C  60 %RH  answered \\d+ ms\n"
                                                     "station 2  unanswered \\d+ ms\n"
                                                     "station 3  700 lx  23.45 \u00B0C  60 %RH  answered \\d+ ms\n$"));
    QVERIFY2(lines.match(run.out).hasMatch(), qPrintable(run.out));
}

// A station that never answers: watch asks it every tick all the same (the backoff that spares a
// dead station is the bus's), so the requests keep the interval and no gap grows.
void tst_Luxctl::watchKeepsItsIntervalOnADeadStation()
{
    QElapsedTimer clock;
    clock.start();
    QList<qint64> asked;
    FakeGateway gateway(8, [&](QTcpSocket &, const QByteArray &, int) { asked << clock.elapsed(); });
    QTemporaryDir dir;
    QProcess watch;
    watch.setProcessEnvironment(chineseLocale());
    watch.start(luxctl(), settingsDir(dir) + QStringList{ "--rtu-tcp", loopbackAddress(gateway.port()), "--timeout", "100",
                                                          "watch", "--interval", "200", "--count", "12" });
    QVERIFY(watch.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return watch.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(watch.exitCode(), 2);
    QCOMPARE(asked.size(), 12);
    QList<qint64> gaps;
    for (qsizetype i = 1; i < asked.size(); ++i)
        gaps << asked.at(i) - asked.at(i - 1);
    // Asked every fourth tick after three failures, the late gaps would be four intervals each.
    const auto mean = [](QList<qint64>::const_iterator from, QList<qint64>::const_iterator to) {
        return double(std::accumulate(from, to, qint64(0))) / double(to - from);
    };
    const double early = mean(gaps.cbegin(), gaps.cbegin() + 3);
    const double late = mean(gaps.cend() - 4, gaps.cend());
    QVERIFY2(late < 2 * early, qPrintable(QStringLiteral("gaps %1").arg([&] {
                 QStringList texts;
                 for (const qint64 gap : std::as_const(gaps))
                     texts << QString::number(gap);
                 return texts.join(' ');
             }())));
}

void tst_Luxctl::csvNameTakenAsBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("invalid UTF-8") << QByteArray("night\xFF\xFE.csv");
    QTest::newRow("Latin-1") << QByteArray("caf\xE9.csv");
    QTest::newRow("Chinese, valid UTF-8") << QByteArray("\xE5\xA4\x9C\xE9\x97\xB4.csv");
}

// --csv NAME creates exactly NAME, byte for byte, whether or not it is UTF-8, and no other file.
void tst_Luxctl::csvNameTakenAsBytes()
{
    QFETCH(QByteArray, name);
    FakeGateway gateway(8, [](QTcpSocket &socket, const QByteArray &, int) {
        socket.write(QByteArray::fromHex("01030601F4092917704D31"));
    });
    QTemporaryDir settings;
    ByteNamedDir here;
    // A QProcess argument is a QString: the shell's printf hands luxctl the bytes themselves.
    QString escaped;
    for (const char byte : std::as_const(name))
        escaped += QStringLiteral("\\%1").arg(uint(quint8(byte)), 3, 8, QLatin1Char('0'));
    QProcessEnvironment environment = chineseLocale();
    environment.insert(QStringLiteral("CSV_NAME"), escaped);
    QProcess watch;
    watch.setProcessEnvironment(environment);
    watch.setWorkingDirectory(here.path());
    watch.start(QStringLiteral("/bin/sh"),
                QStringList{ "-c", "exec \"$0\" \"$@\" --csv \"$(printf \"$CSV_NAME\")\"", luxctl() } + settingsDir(settings)
                    + QStringList{ "--rtu-tcp", loopbackAddress(gateway.port()), "watch", "--interval", "50", "--count", "3" });
    QVERIFY(QTest::qWaitFor([&] { return watch.state() == QProcess::NotRunning; }, 60000));
    QVERIFY2(watch.exitCode() == 0, watch.readAllStandardError().constData());

    QCOMPARE(entries(here), QList<QByteArray>{ name });
    const int fd = ::open((QFile::encodeName(here.path()) + '/' + name).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QByteArray content(4096, Qt::Uninitialized);
    const ssize_t got = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    QVERIFY(got > 0);
    content.truncate(got);
    QCOMPARE(content.count('\n'), 4);
    QVERIFY(content.startsWith("time,station,lux,temperature,humidity,outcome\r\n"));
    QVERIFY(content.endsWith(",1,500,23.45,60,answered\r\n"));
}

QTEST_GUILESS_MAIN(tst_Luxctl)
#include "tst_luxctl.moc"
