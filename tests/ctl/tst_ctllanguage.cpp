// luxctl speaks the operator's language: luxtool.ini's choice, else the locale's; every message
// through the window's translations, Qt's own (the option parser's) included.
#include "luxctlrun.h"
#include "serial/languages.h"
#include "simulator.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// Checks which language luxctl chooses and that its messages, help and progress lines then appear
// in it, in English or Chinese. The first test passes locale values straight to the global
// languageOfLocale(). The other two start the real program with a controlled environment and a
// temporary settings directory, then compare its output and exit code with complete expected
// lines. A luxtool.ini is written there just for rows that choose a language; in the other rows
// LANG decides. Simulated sensors are started for the cases that need an answer on the port.
class tst_CtlLanguage : public QObject
{
    Q_OBJECT
private slots:
    void languageOfLocale_data();
    void languageOfLocale();
    void errorsInTheOperatorsLanguage_data();
    void errorsInTheOperatorsLanguage();
    void helpProfileAndCommissioningInTheOperatorsLanguage_data();
    void helpProfileAndCommissioningInTheOperatorsLanguage();
};

namespace {

// The environment of this process with LANG as the one variable deciding the language. The rest,
// such as the search paths, is kept because luxctl may need it to start.
QProcessEnvironment localeOf(const QString &lang)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These three take precedence over LANG, so one set on the machine running the test would
    // override the row.
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), lang);
    return environment;
}

} // namespace

// The columns stand in the order of the call below, and an empty text means the variable is not
// set. Rows with two variables set to different languages show which one wins.
void tst_CtlLanguage::languageOfLocale_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("language");
    QTest::addColumn<Language>("expected");
    QTest::newRow("nothing set: C") << "" << "" << "" << "" << Language::English;
    QTest::newRow("LANG Chinese") << "" << "" << "zh_CN.UTF-8" << "" << Language::Chinese;
    // Taiwan's locale gets the same Chinese as zh_CN; there is one Chinese to choose.
    QTest::newRow("LANG Taiwanese Chinese") << "" << "" << "zh_TW.UTF-8" << "" << Language::Chinese;
    QTest::newRow("LANG English") << "" << "" << "en_US.UTF-8" << "" << Language::English;
    QTest::newRow("LANG German: no German, English") << "" << "" << "de_DE.UTF-8" << "" << Language::English;
    QTest::newRow("LANG C.UTF-8") << "" << "" << "C.UTF-8" << "" << Language::English;
    QTest::newRow("LC_ALL before LANG") << "en_GB.UTF-8" << "" << "zh_CN.UTF-8" << "" << Language::English;
    QTest::newRow("LC_MESSAGES before LANG") << "" << "zh_CN.UTF-8" << "en_US.UTF-8" << "" << Language::Chinese;
    QTest::newRow("LC_ALL before LC_MESSAGES") << "zh_CN.UTF-8" << "en_US.UTF-8" << "" << "" << Language::Chinese;
    // LANGUAGE is a list separated by colons, in order of preference: of zh_CN:en the first entry
    // is taken, even against an English LANG.
    QTest::newRow("LANGUAGE's first before the locale") << "" << "" << "en_US.UTF-8" << "zh_CN:en" << Language::Chinese;
    // Here LC_ALL makes the locale C, and then LANGUAGE has no effect, as in GNU gettext.
    QTest::newRow("LANGUAGE not read in the C locale") << "C" << "" << "" << "zh_CN" << Language::English;
}

void tst_CtlLanguage::languageOfLocale()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QString, language);
    QFETCH(Language, expected);
    // The leading :: is needed: inside the class the plain name means this test slot, not the
    // function under test.
    QCOMPARE(::languageOfLocale({ lcAll, lcMessages, lang, language }), expected);
}

// The last column selects which of the two lists of expected messages applies. The last two rows
// set the locale against luxtool.ini, and the file wins both times.
void tst_CtlLanguage::errorsInTheOperatorsLanguage_data()
{
    QTest::addColumn<QString>("lang");   // LANG; LC_ALL, LC_MESSAGES and LANGUAGE unset
    QTest::addColumn<QString>("chosen"); // ui/language in luxtool.ini; empty: none chosen
    QTest::addColumn<bool>("english");
    QTest::newRow("English locale, nothing chosen") << "en_US.UTF-8" << "" << true;
    QTest::newRow("Chinese locale, nothing chosen") << "zh_CN.UTF-8" << "" << false;
    QTest::newRow("C locale, nothing chosen") << "C" << "" << true;
    QTest::newRow("Chinese locale, English chosen") << "zh_CN.UTF-8" << "en" << true;
    QTest::newRow("English locale, Chinese chosen") << "en_US.UTF-8" << "zh_CN" << false;
}

// Errors of different sources: the port rule's (a dangling COMn link), the connection's (a
// refused TCP connection), the command line's (an option Qt's parser does not know, a station
// luxctl refuses, a settings directory that is not there), a session's (listen where it cannot be),
// a file's (a profile that is not JSON, a CSV path that is a link).
void tst_CtlLanguage::errorsInTheOperatorsLanguage()
{
    QFETCH(QString, lang);
    QFETCH(QString, chosen);
    QFETCH(bool, english);

    QTemporaryDir dir;
    // The link can be made although its target does not exist. It serves twice: as a port that
    // cannot be opened, and as a CSV path that is a link.
    QVERIFY(QFile::link("/nonexistent/ttyUSB7", QDir(dir.path()).filePath("COM9")));
    // With nothing chosen there is no luxtool.ini at all, so the directory is left as for a first
    // start.
    if (!chosen.isEmpty()) {
        QFile ini(QDir(dir.path()).filePath("luxtool.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The section and key together are the setting ui/language.
        ini.write("[ui]\nlanguage=" + chosen.toLatin1() + "\n");
    }
    const QString profile = QDir(dir.path()).filePath("site.luxprofile");
    {
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Not JSON from its first character on, which is why the expected reason names byte 1. The
        // file is closed at the end of the block, before luxctl reads it.
        file.write("offset=900");
    }
    quint16 closedPort = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The system picks a free port, and the number is noted while the server still listens.
        // When the block ends the server is gone, so a connection to that port is refused.
        closedPort = server.serverPort();
    }

    // The same steps as in localeOf(), so that LANG alone stands for the locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), lang);
    // Runs luxctl to its end and returns the exit code, a space and all of standard error: "1
    // luxctl: ..." for an error. As the whole text is compared, an additional line fails the test
    // too.
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(luxctl(), arguments);
        // A luxctl still running after a minute gives a text that equals none of the expected
        // ones, so the comparison fails and shows it.
        if (!process.waitForFinished(60000))
            return QStringLiteral("luxctl did not end");
        return QString::number(process.exitCode()) + QLatin1Char(' ') + QString::fromUtf8(process.readAllStandardError());
    };

    // Keeps the language chosen in the user's own settings out of the test, and is where the COM
    // links are looked up.
    const QString settings = QStringLiteral("--settings-dir=") + dir.path();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(closedPort);
    const QString missing = dir.path() + QStringLiteral("/gone");
    const QString link = QDir(dir.path()).filePath("COM9");
    // Both lists must keep the same order, because the calls below pick the messages by index.
    // Option names, paths and addresses stay the same in either language.
    const QStringList expected = english
        ? QStringList{ "1 luxctl: COM9 cannot open: link COM9 points to /nonexistent/ttyUSB7, which does not exist (adapter unplugged?)\n",
                       "1 luxctl: Connection refused: " + address + "\n",
                       "1 luxctl: Unknown option 'bogus'.\nluxctl --help lists the commands and options.\n",
                       "1 luxctl: --station: 0 to 247, not \"300\"\nluxctl --help lists the commands and options.\n",
                       "1 luxctl: listen: a Modbus TCP gateway passes on no frames the sensor pushes; --rtu-tcp does\n",
                       "1 luxctl: --settings-dir " + missing + ": no such directory\n",
                       "1 luxctl: profile " + profile + " cannot be used: not JSON: illegal value at byte 1\n",
                       "1 luxctl: CSV file " + link + ": COM9 is a symbolic link, not a regular file; not written\n" }
        : QStringList{ "1 luxctl: COM9 打不开：链接 COM9 指向的 /nonexistent/ttyUSB7 不存在（适配器拔出了？）\n",
                       "1 luxctl: 连接被拒绝：" + address + "\n",
                       "1 luxctl: 未知选项“bogus”。\nluxctl --help 列出命令和选项。\n",
                       "1 luxctl: --station：应为 0 到 247，不是“300”\nluxctl --help 列出命令和选项。\n",
                       "1 luxctl: listen：Modbus TCP 网关不转发传感器主动上传的帧；--rtu-tcp 可以\n",
                       "1 luxctl: --settings-dir " + missing + "：没有这个目录\n",
                       "1 luxctl: 配置文件 " + profile + " 不能使用：不是 JSON：非法值（第 1 字节）\n",
                       "1 luxctl: CSV 文件 " + link + "：COM9 是符号链接，不是普通文件，未写入\n" };
    QCOMPARE(run({ settings, "--port", "COM9", "read" }), expected.at(0));
    QCOMPARE(run({ settings, "--rtu-tcp", address, "read" }), expected.at(1));
    QCOMPARE(run({ settings, "--bogus", "read" }), expected.at(2));
    QCOMPARE(run({ settings, "--station", "300", "read" }), expected.at(3));
    // Nothing listens at this address, yet the reason is about listen, so the command is refused
    // before a failed connection could be reported.
    QCOMPARE(run({ settings, "--modbus-tcp", address, "listen" }), expected.at(4));
    // Here too the address is dead but the profile is named: the file is read before the
    // connection matters.
    QCOMPARE(run({ settings, "--rtu-tcp", address, "profile", "diff", profile }), expected.at(6));
    // The CSV is opened once the line is: a sensor to open it to.
    const auto sim = startSimulator(dir.path(), 4, { "--steady" });
    // The simulator has to stay alive until the watch below has ended, as it provides COM4.
    QVERIFY(sim);
    // The port opens this time, so the error left is that of the CSV path: the link is refused,
    // not followed.
    QCOMPARE(run({ settings, "--port", "COM4", "watch", "--interval", "50", "--csv", link }), expected.at(7));
    // The directory that is not there chooses no language: the locale's applies.
    if (chosen.isEmpty())
        QCOMPARE(run({ "--settings-dir", missing, "read" }), expected.at(5));
}

// Each row lists whole output lines, which must appear in this order, though others may stand
// between them. PROFILE stands for the path of the profile, which differs from run to run.
void tst_CtlLanguage::helpProfileAndCommissioningInTheOperatorsLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("chosen");  // ui/language in luxtool.ini; empty: none chosen
    QTest::addColumn<QString>("command"); // help, profile or commission
    QTest::addColumn<QStringList>("lines"); // each a whole line of the output, in this order
    // The help wraps long descriptions, so one option can take two entries here, and a changed
    // text may move the break. The lines are a selection from the whole help.
    const QStringList helpEnglish{ "Usage: luxctl [options] COMMAND [ARGS]",
                                   "  profile diff FILE            the sensor against a profile: exit 0 same, 5 differs",
                                   "Options:",
                                   "  --station <N>                Station address, 0-247 (default 1; 0 is a",
                                   "                               broadcast).",
                                   "  --verbose                    Say to standard error how each exchange was",
                                   "                               judged and why, and each reconnect.",
                                   "  COMMAND                      read, watch, listen, param, address, profile,",
                                   "                               commission, scan, bus or publish." };
    // The --station text takes one line in Chinese where English needs two, so the lists differ in
    // length. Commands and option names are not translated.
    const QStringList helpChinese{ "用法：luxctl [选项] COMMAND [ARGS]",
                                   "  profile diff FILE            传感器与配置文件比较：相同退出 0，不同退出 5",
                                   "选项：",
                                   "  --station <N>                站号，0-247（默认 1；0 为广播）。",
                                   "  --verbose                    在标准错误输出中说明每次交换的判定及原因，以及每次重新连接。",
                                   "  COMMAND                      read, watch, listen, param, address, profile,",
                                   "                               commission, scan, bus 或 publish。" };
    QTest::newRow("help, English locale") << "en_US.UTF-8" << "" << "help" << helpEnglish;
    QTest::newRow("help, Chinese locale") << "zh_CN.UTF-8" << "" << "help" << helpChinese;
    QTest::newRow("help, English chosen over a Chinese locale") << "zh_CN.UTF-8" << "en" << "help" << helpEnglish;
    QTest::newRow("help, Chinese chosen over an English locale") << "en_US.UTF-8" << "zh_CN" << "help" << helpChinese;
    QTest::newRow("profile out of range, English")
        << "en_US.UTF-8" << "" << "profile" << QStringList{ "luxctl: profile PROFILE cannot be used: offset (Offset): 3000 is outside the range 50-2000" };
    QTest::newRow("profile out of range, Chinese")
        << "zh_CN.UTF-8" << "" << "profile" << QStringList{ "luxctl: 配置文件 PROFILE 不能使用：offset（偏移量）：3000 超出范围 50-2000" };
    // Without a profile the sensor keeps its factory values, scale 1.0000, mode 1, interval 1 and
    // offset 1000; the address is what changes, from 1 to 5.
    QTest::newRow("commission, English")
        << "C.UTF-8" << "" << "commission"
        << QStringList{ "connect only the next sensor (it gets address 5); waiting for it to answer the address read",
                        "a sensor answers at address 1", "address 5 given",
                        "sensor at 1 -> 5: 500 lx  23.45 °C  60 %RH  scale 1.0000  mode 1  interval 1  offset 1000  verified" };
    QTest::newRow("commission, Chinese")
        << "zh_CN.UTF-8" << "" << "commission"
        << QStringList{ "只接上下一个传感器（它将得到地址 5）；等待它应答读地址", "地址 1 上有传感器应答", "已分配地址 5",
                        "传感器 1 -> 5：500 lx  23.45 °C  60 %RH  scale 1.0000  mode 1  interval 1  offset 1000  已校验" };
}

// --help, a profile's reason and the commissioning lines, each in the language the locale or luxtool.ini chooses.
void tst_CtlLanguage::helpProfileAndCommissioningInTheOperatorsLanguage()
{
    QFETCH(QString, lang);
    QFETCH(QString, chosen);
    QFETCH(QString, command);
    QFETCH(QStringList, lines);

    QTemporaryDir dir;
    if (!chosen.isEmpty()) {
        QFile ini(QDir(dir.path()).filePath("luxtool.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[ui]\nlanguage=" + chosen.toLatin1() + "\n");
    }
    const QString profile = QDir(dir.path()).filePath("wide.luxprofile");
    {
        QFile file(profile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed, with the right format and version, so the reason reported is the offset:
        // 3000 against a range of 50-2000.
        file.write(R"({"format": "luxprofile", "version": 1, "parameters": {"scale": 1, "mode": 1, "interval": 1, "offset": 3000}})");
    }
    const QString settings = QStringLiteral("--settings-dir=") + dir.path();
    QProcess process;
    process.setProcessEnvironment(localeOf(lang));
    QString output;
    // Declared outside the branches so that the simulator lives until luxctl has ended; inside the
    // last one it would be gone while the sensor is still being commissioned.
    std::unique_ptr<Simulator> sim;
    if (command == QLatin1String("help")) {
        process.start(luxctl(), { settings, "--help" });
    } else if (command == QLatin1String("profile")) {
        // No sensor is needed: the profile is refused before anything depends on the connection,
        // so the address can be one where nobody is expected to answer.
        process.start(luxctl(), { settings, "--rtu-tcp", "127.0.0.1:1", "profile", "diff", profile });
    } else {
        sim = startSimulator(dir.path(), 1, { "--steady", "--fresh", "--stations", "1-2" });
        QVERIFY(sim);
        process.start(luxctl(), { settings, "--port", "COM1", "commission", "--first", "5", "--count", "1" });
        // Reading empties the process's buffer, so every attempt adds to output and nothing is
        // lost for the check at the end. The sensor must not be connected before this waiting line
        // has appeared.
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(process.readAllStandardOutput())).contains(lines.first()), 30000);
        // The first factory-fresh sensor connected once luxctl waits for it.
        sim->write("next\n");
    }
    // A luxctl that could not be started would also count as not running, and the wait below would
    // pass at once; this check tells the two apart.
    QVERIFY(process.waitForStarted(30000));
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 60000);
    // Help and commissioning lines come on standard output and the profile's reason on standard
    // error, so both are searched together.
    output += QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
    // Both paths depend on the machine and the run; the fixed names let the rows hold complete
    // lines.
    output.replace(profile, QStringLiteral("PROFILE")).replace(luxctl(), QStringLiteral("luxctl"));
    const QStringList got = output.split(QLatin1Char('\n'));
    qsizetype at = 0;
    for (const QString &line : lines) {
        // The search starts after the previous match, so a line that appears too early in the
        // output is not found.
        at = got.indexOf(line, at);
        // Has to come before the increment: a -1 for a missing line would become 0, and the next
        // search would start from the top again.
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("no line \"%1\" in order in:\n%2").arg(line, output)));
        ++at;
    }
    // Help and a commissioning that reached its count of 1 end with 0, the refused profile with 1.
    QCOMPARE(process.exitCode(), command == QLatin1String("help") || command == QLatin1String("commission") ? 0 : 1);
}

QTEST_GUILESS_MAIN(tst_CtlLanguage)
#include "tst_ctllanguage.moc"
