#include "commandline.h"
#include "ctlcommand.h"
#include "ctlsession.h"
#include "stopsignals.h"

#include "app/processsignals.h"
#include "serial/filenamebytes.h"
#include "serial/languages.h"
#include "serial/portnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

// The settings directory named on the command line, read before the rest is parsed: its
// luxtool.ini chooses the language every message is said in, usage errors included.
QString namedSettingsDir(const QStringList &arguments)
{
    const QString option = QStringLiteral("--settings-dir");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == option && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (arguments.at(i).startsWith(option + QLatin1Char('=')))
            return arguments.at(i).mid(option.size() + 1);
    }
    return {};
}

QString defaultSettingsDir()
{
    return settingsDirectory(QCoreApplication::applicationDirPath(),
                             QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

} // namespace

int main(int argc, char *argv[])
{
    setUpProgramSignals();
    QCoreApplication app(argc, argv);
    // The same name as the window's, so an installed copy finds the same settings directory.
    QCoreApplication::setApplicationName(QStringLiteral("luxtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUX_VERSION));
    const QStringList arguments = lux::ctl::commandLineArguments(argc, argv);
    const QString named = namedSettingsDir(arguments);
    installLanguage(operatorLanguage(named.isEmpty() ? defaultSettingsDir() : named, LocaleVariables::fromEnvironment()));

    const lux::ctl::ParsedCommandLine parsed = lux::ctl::parseCommandLine(arguments);
    switch (parsed.action) {
    case lux::ctl::ParsedCommandLine::Action::Help:
        std::fputs(qPrintable(parsed.help), stdout);
        return 0;
    case lux::ctl::ParsedCommandLine::Action::Version:
        std::printf("luxctl %s\n", LUX_VERSION);
        return 0;
    case lux::ctl::ParsedCommandLine::Action::Usage:
        std::fprintf(stderr, "luxctl: %s\n%s\n", qPrintable(parsed.error),
                     qPrintable(QCoreApplication::translate("luxctl", "luxctl --help 列出命令和选项。")));
        return 1;
    case lux::ctl::ParsedCommandLine::Action::Run:
        break;
    }

    const lux::ctl::Invocation &run = parsed.invocation;
    if (run.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("lux.*.debug=true"));
    // The serial library and the COMn links go through Qt's conversion of a name, which would
    // open another device or directory than the one named.
    const auto undecodable = [](const char *option, const QString &name) {
        std::fprintf(stderr, "luxctl: %s\n",
                     qPrintable(QCoreApplication::translate("luxctl", "%1 %2：名称中有不是 UTF-8 的字节，无法按此名称打开")
                                    .arg(QLatin1String(option), displayFileName(name))));
        return 1;
    };
    if (run.connection == lux::ctl::Connection::Device && holdsUndecodedBytes(run.target))
        return undecodable("--device", run.target);
    if (holdsUndecodedBytes(run.settingsDir))
        return undecodable("--settings-dir", run.settingsDir);
    QString settingsDir = run.settingsDir;
    if (settingsDir.isEmpty()) {
        settingsDir = defaultSettingsDir();
    } else if (!QFileInfo(settingsDir).isDir()) {
        // A mistyped directory would silently mean COM1 at 9600 and no mapping at all.
        std::fprintf(stderr, "luxctl: %s\n",
                     qPrintable(QCoreApplication::translate("luxctl", "--settings-dir %1：没有这个目录").arg(settingsDir)));
        return 1;
    } else {
        settingsDir = QDir(settingsDir).absolutePath();
    }

    lux::ctl::StopSignals stopSignals;
    lux::ctl::Session session(run, settingsDir);
    QObject::connect(&stopSignals, &lux::ctl::StopSignals::stopRequested, &session, &lux::ctl::Session::stop);
    QObject::connect(&session, &lux::ctl::Session::finished, &app, &QCoreApplication::exit);
    session.start();
    return app.exec();
}
