#include "toolsettings.h"

#include <QDir>
#include <QSettings>

namespace {
const QString kResponseTimeoutKey = QStringLiteral("exchange/responseTimeoutMs");
const QString kLanguageKey = QStringLiteral("ui/language");

QString iniPath(const QString &dir)
{
    return QDir(dir).filePath(QString::fromLatin1(kToolSettingsFileName));
}
} // namespace

int readResponseTimeout(const QString &dir, int fallback)
{
    const QSettings ini(iniPath(dir), QSettings::IniFormat);
    bool ok = false;
    const int value = ini.value(kResponseTimeoutKey).toInt(&ok);
    return ok && value >= kMinResponseTimeout && value <= kMaxResponseTimeout ? value : fallback;
}

bool writeResponseTimeout(const QString &dir, int milliseconds)
{
    QSettings ini(iniPath(dir), QSettings::IniFormat);
    ini.setValue(kResponseTimeoutKey, milliseconds);
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString readLanguage(const QString &dir)
{
    const QSettings ini(iniPath(dir), QSettings::IniFormat);
    return ini.value(kLanguageKey).toString();
}

bool writeLanguage(const QString &dir, const QString &code)
{
    QSettings ini(iniPath(dir), QSettings::IniFormat);
    ini.setValue(kLanguageKey, code);
    ini.sync();
    return ini.status() == QSettings::NoError;
}
