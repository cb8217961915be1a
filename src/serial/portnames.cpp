#include "portnames.h"

#include <QDir>
#include <QFileInfo>

QString portDeviceName(int number, const QString &programDir)
{
    if (number < 1)
        return {};
    const QString name = QStringLiteral("COM%1").arg(number);
#ifdef Q_OS_WIN
    Q_UNUSED(programDir);
    return name;
#else
    const QString beside = QDir(programDir).filePath(name);
    // exists() follows the link: a dangling COMn falls back to the on-board port name.
    if (QFileInfo::exists(beside))
        return beside;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}

QString settingsDirectory(const QString &programDir, const QString &configDir)
{
    const QString canonical = QFileInfo(programDir).canonicalFilePath();
    static const char *const systemPrefixes[] = { "/usr/", "/bin", "/sbin", "/lib" };
    bool installed = !QFileInfo(programDir).isWritable();
    for (const char *prefix : systemPrefixes)
        installed = installed || canonical.startsWith(QLatin1String(prefix));
    if (!installed)
        return programDir;
    QDir().mkpath(configDir);
    return configDir;
}
