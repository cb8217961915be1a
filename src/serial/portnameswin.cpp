#include "portnames.h"
#include "windowsports.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <windows.h>

namespace {

// The folders programs are installed in: a copy there keeps its settings per user.
QStringList installFolders()
{
    QStringList folders;
    for (const wchar_t *name : { L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"SystemRoot" }) {
        wchar_t value[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            folders << QString::fromWCharArray(value, int(length));
    }
    return folders;
}

// Windows grants writes by access lists the directory's attributes do not show: only a write tells.
bool canCreateFileIn(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".luxtool-write-XXXXXX")));
    return probe.open();
}

} // namespace

PortRoute routePort(int number, const QString &settingsDir)
{
    return windowsPortRoute(number, number >= 1 ? portMapping(settingsDir).value(number) : QString());
}

bool portMappingSupported()
{
    return false;
}

QString settingsDirectory(const QString &programDir, const QString &configDir)
{
    const bool installed = isInsideFolder(programDir, installFolders(), Qt::CaseInsensitive);
    const QString chosen = chooseSettingsDirectory(programDir, !installed && canCreateFileIn(programDir), installed, configDir);
    if (chosen == configDir)
        QDir().mkpath(configDir);
    return chosen;
}
