#pragma once

#include <QList>
#include <QString>

// The terminals the kernel uses as its console (console=ttyS0 on its command line, as on many
// servers and boards): it writes its messages there, and a login often waits there. Such a tty
// is no serial port for this tool, whatever the port rule leads to: it is never opened, scanned
// or offered as a device.
class SystemConsoles
{
public:
    // None: nothing is a console.
    SystemConsoles() = default;

    // As the system says in <sysfsRoot>/class/tty/console/active ("tty0 ttyS0"); none where it
    // does not say (and on Windows). sysfsRoot is a fake directory in tests.
    static SystemConsoles read(const QString &sysfsRoot = QStringLiteral("/sys"));

    // Whether device (a path; links are resolved) is one of them, or /dev/console: by its name
    // under /dev, or by the device number the system gives for the console.
    bool contains(const QString &device) const;

private:
    struct Console
    {
        QString name;
        quint64 number = 0; // dev_t of the character device, where the system gives it
        bool numbered = false;
    };
    QList<Console> m_consoles;
};
