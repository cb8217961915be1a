#include "systemconsoles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

QString readSysfsLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine(256)).trimmed();
}

// A name as the kernel lists it: ttyS0, ttyAMA0, hvc0; nothing that leads out of its directory.
bool isTtyName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

} // namespace

SystemConsoles SystemConsoles::read(const QString &sysfsRoot)
{
    SystemConsoles consoles;
    const QDir ttys(sysfsRoot + QStringLiteral("/class/tty"));
    QStringList names = readSysfsLine(ttys.filePath(QStringLiteral("console/active")))
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // tty0 stands for the virtual terminal in front, which it names in its own "active".
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!isTtyName(names[i]))
            continue;
        const QStringList behind = readSysfsLine(ttys.filePath(names[i] + QStringLiteral("/active")))
                                       .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &name : behind) {
            if (!names.contains(name))
                names << name;
        }
    }
    for (const QString &name : std::as_const(names)) {
        if (!isTtyName(name))
            continue;
        Console console;
        console.name = name;
        const QStringList number = readSysfsLine(ttys.filePath(name + QStringLiteral("/dev"))).split(QLatin1Char(':'));
        bool majorOk = false;
        bool minorOk = false;
        const uint major = number.size() == 2 ? number[0].toUInt(&majorOk) : 0;
        const uint minor = number.size() == 2 ? number[1].toUInt(&minorOk) : 0;
        if (majorOk && minorOk) {
            console.number = quint64(makedev(major, minor));
            console.numbered = true;
        }
        consoles.m_consoles << console;
    }
    return consoles;
}

bool SystemConsoles::contains(const QString &device) const
{
    const QString canonical = QFileInfo(device).canonicalFilePath();
    const QString path = canonical.isEmpty() ? device : canonical;
    if (path == QLatin1String("/dev/console"))
        return true;
    for (const Console &console : m_consoles) {
        if (path == QLatin1String("/dev/") + console.name)
            return true;
    }
    // The same device under another name (a node of its own, /dev/serial0 on some boards).
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    for (const Console &console : m_consoles) {
        if (console.numbered && quint64(info.st_rdev) == console.number)
            return true;
    }
    return false;
}
