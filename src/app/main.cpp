#include "console/frmmain.h"
#include "serial/portnames.h"
#include "serial/serialcommcontrol.h"
#include "shell/language.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QScreen>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("luxtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUX_VERSION));
    const QString settingsDir = settingsDirectory(QCoreApplication::applicationDirPath(),
                                                  QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));

    installSavedLanguage(settingsDir);

    SerialCommControl port(settingsDir);
    MainWindow window(port, settingsDir);
    window.console().load();

    // Centred on first show.
    if (const QScreen *screen = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    return app.exec();
}
