#include "ctlcommand.h"
#include "ctlsession.h"
#include "stopsignals.h"

#include "app/processsignals.h"
#include "serial/portnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char *argv[])
{
    setUpProgramSignals();
    QCoreApplication app(argc, argv);
    // The same name as the window's, so an installed copy finds the same settings directory.
    QCoreApplication::setApplicationName(QStringLiteral("luxtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUX_VERSION));

    const lux::ctl::ParsedCommandLine parsed = lux::ctl::parseCommandLine(QCoreApplication::arguments());
    switch (parsed.action) {
    case lux::ctl::ParsedCommandLine::Action::Help:
        std::fputs(qPrintable(parsed.help), stdout);
        return 0;
    case lux::ctl::ParsedCommandLine::Action::Version:
        std::printf("luxctl %s\n", LUX_VERSION);
        return 0;
    case lux::ctl::ParsedCommandLine::Action::Usage:
        std::fprintf(stderr, "luxctl: %s\nluxctl --help lists the commands and options.\n", qPrintable(parsed.error));
        return 1;
    case lux::ctl::ParsedCommandLine::Action::Run:
        break;
    }

    const lux::ctl::Invocation &run = parsed.invocation;
    QString settingsDir = run.settingsDir;
    if (settingsDir.isEmpty())
        settingsDir = settingsDirectory(QCoreApplication::applicationDirPath(),
                                        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    else
        settingsDir = QDir(settingsDir).absolutePath();

    lux::ctl::StopSignals stopSignals;
    lux::ctl::Session session(run, settingsDir);
    QObject::connect(&stopSignals, &lux::ctl::StopSignals::stopRequested, &session, &lux::ctl::Session::stop);
    QObject::connect(&session, &lux::ctl::Session::finished, &app, &QCoreApplication::exit);
    session.start();
    return app.exec();
}
