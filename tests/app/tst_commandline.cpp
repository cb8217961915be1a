// The programs' command lines: --help and --version answer without a display, and the settings
// directory the window uses is the one --settings-dir names.
#include "luxversion.h"
#include "simulator.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
    void settingsDirectoryChosen();
};

namespace {

// A terminal with no desktop: no display to reach and no platform chosen for Qt.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}

QString program(const QString &name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

} // namespace

void tst_CommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("pattern"); // of the whole standard output

    const QString luxtoolVersion = QStringLiteral("^luxtool " LUX_VERSION "\n$");
    QTest::newRow("luxtool --version") << "luxtool" << QStringList{ "--version" } << luxtoolVersion;
    QTest::newRow("luxtool -v") << "luxtool" << QStringList{ "-v" } << luxtoolVersion;
    // Qt's own options are no letters run together: -reverse holds no -v.
    QTest::newRow("after Qt's options") << "luxtool" << QStringList{ "-reverse", "-style", "fusion", "--version" }
                                        << luxtoolVersion;
    const QString luxtoolHelp = QStringLiteral("^Usage: .*luxtool \\[options\\]\n(?=.*--settings-dir <DIR>)(?=.*-v, --version)");
    QTest::newRow("luxtool --help") << "luxtool" << QStringList{ "--help" } << luxtoolHelp;
    QTest::newRow("luxtool -h") << "luxtool" << QStringList{ "-h" } << luxtoolHelp;
    QTest::newRow("luxtool --help-all") << "luxtool" << QStringList{ "--help-all" } << luxtoolHelp;
    QTest::newRow("luxsim --version") << "luxsim" << QStringList{ "--version" } << QStringLiteral("^luxsim " LUX_VERSION "\n$");
    QTest::newRow("luxsim --help") << "luxsim" << QStringList{ "--help" }
                                   << QStringLiteral("^Usage: .*luxsim \\[options\\]\n(?=.*--port <N>)(?=.*-v, --version)");
}

void tst_CommandLine::answersWithoutDisplay()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, pattern);

    QProcess run;
    run.setProcessEnvironment(withoutDisplay());
    run.start(::program(program), arguments);
    QVERIFY2(run.waitForFinished(60000), qPrintable(run.errorString()));
    const QString output = QString::fromLocal8Bit(run.readAllStandardOutput());
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1: %2").arg(run.exitCode()).arg(QString::fromLocal8Bit(run.readAllStandardError()))));
    QVERIFY2(QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption).match(output).hasMatch(),
             qPrintable(output));
}

// The window opens the port whose link is in the directory given, not beside the program: the
// simulator there sees its port opened. (The demo's way: ./run.)
void tst_CommandLine::settingsDirectoryChosen()
{
    QTemporaryDir dir;
    const auto sim = startSimulator(dir.path(), 1, { QStringLiteral("--log") });
    QVERIFY(sim);
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    window.setProcessEnvironment(environment);
    window.start(program(QStringLiteral("luxtool")), { QStringLiteral("--settings-dir"), dir.path() });
    QVERIFY2(window.waitForStarted(30000), qPrintable(window.errorString()));
    QTRY_VERIFY2_WITH_TIMEOUT(sim->log().contains(QLatin1String("port opened")), qPrintable(sim->log()), 60000);
    window.terminate();
    QVERIFY(window.waitForFinished(30000));
    QTRY_VERIFY2_WITH_TIMEOUT(sim->log().contains(QLatin1String("port closed")), qPrintable(sim->log()), 30000);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
