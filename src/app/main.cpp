#include "app/processsignals.h"
#include "console/frmmain.h"
#include "serial/portnames.h"
#include "serial/commcontrol.h"
#include "shell/language.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>

namespace {

const QString kSettingsDirOption = QStringLiteral("settings-dir");

void nameProgram()
{
    QCoreApplication::setApplicationName(QStringLiteral("luxtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUX_VERSION));
}

void describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "Service tool for a Modbus RTU illuminance sensor on a serial port: one window. Also in luxtool(1).\n"
        "\n"
        "Settings (comm.set, ports.ini, luxtool.ini and COMn links) are kept beside a portable copy,\n"
        "in ~/.config/luxtool for an installed one, or in the directory --settings-dir names.\n"
        "Without a sensor, start luxsim first (luxsim --help): it plays one behind COM1 of the same\n"
        "settings directory."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({ kSettingsDirOption,
                       QStringLiteral("Keep the settings in DIR instead (made if missing); the demo, ./run, uses build/demo."),
                       QStringLiteral("DIR") });
    // "-reverse" is Qt's option, not -r -e -v...: single-dash words are words.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

// --help and --version print and end here, before anything needs a display. Everything else,
// Qt's own options among it (-style, -platform), is left to the application.
void answerWithoutWindow(int argc, char *argv[])
{
    QCoreApplication parsing(argc, argv);
    nameProgram();
    QCommandLineParser parser;
    describeOptions(parser);
    parser.parse(parsing.arguments());
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(parsing);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
}

} // namespace

int main(int argc, char *argv[])
{
    setUpProgramSignals();
    answerWithoutWindow(argc, argv);

    QApplication app(argc, argv);
    nameProgram();
    // What is left once Qt took its own options: anything unknown is an error, said and ended.
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);

    const QString programDir = QCoreApplication::applicationDirPath();
    const bool chosenDir = parser.isSet(kSettingsDirOption);
    QString settingsDir;
    if (chosenDir) {
        settingsDir = QDir(parser.value(kSettingsDirOption)).absolutePath();
        QDir().mkpath(settingsDir);
    } else {
        settingsDir = settingsDirectory(programDir, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    }

    installSavedLanguage(settingsDir);

    CommControl port(settingsDir);
    MainWindow window(port, settingsDir);
    window.console().load();

    // The simulator as the operator would start it: by name where the PATH finds this copy's,
    // else by its place beside the program; pointed at the same directory.
    const QFileInfo beside(QDir(programDir).filePath(QStringLiteral("luxsim")));
    const QFileInfo onPath(QStandardPaths::findExecutable(QStringLiteral("luxsim")));
    QString simulator = beside.exists() && onPath != beside ? beside.filePath() : QStringLiteral("luxsim");
    if (chosenDir)
        simulator += QStringLiteral(" --dir ") + settingsDir;
    window.hintAtFirstStart(simulator);

    // Centred on first show.
    if (const QScreen *screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return app.exec();
}
