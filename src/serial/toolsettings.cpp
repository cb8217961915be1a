#include "toolsettings.h"

#include "settingsfiles.h"

#include <QDir>
#include <QSettings>

namespace {
const QString kResponseTimeoutKey = QStringLiteral("exchange/responseTimeoutMs");
const QString kAdapterEchoKey = QStringLiteral("exchange/adapterEcho");
const QString kLanguageKey = QStringLiteral("ui/language");
const QString kRecordsFolderKey = QStringLiteral("files/recordsFolder");
const QString kTrafficFileKey = QStringLiteral("trafficFile/path");
const QString kTrafficLimitKey = QStringLiteral("trafficFile/limitMiB");
const QString kTrafficKeepKey = QStringLiteral("trafficFile/keep");

QString iniPath(const QString &dir)
{
    return QDir(dir).filePath(QString::fromLatin1(kToolSettingsFileName));
}

bool writeValue(const QString &dir, const QString &key, const QVariant &value)
{
    return updateIniFile(iniPath(dir), [&](QSettings &ini) { ini.setValue(key, value); });
}
} // namespace

int readResponseTimeout(const QString &dir, int fallback)
{
    bool ok = false;
    const int value = readIniFile(iniPath(dir)).values.value(kResponseTimeoutKey).toInt(&ok);
    return ok && value >= kMinResponseTimeout && value <= kMaxResponseTimeout ? value : fallback;
}

bool writeResponseTimeout(const QString &dir, int milliseconds)
{
    return writeValue(dir, kResponseTimeoutKey, milliseconds);
}

bool readAdapterEcho(const QString &dir)
{
    // Only the word written here turns it on: anything else leaves the replies as they come.
    return readIniFile(iniPath(dir)).values.value(kAdapterEchoKey).toString() == QLatin1String("true");
}

bool writeAdapterEcho(const QString &dir, bool on)
{
    return writeValue(dir, kAdapterEchoKey, on);
}

QString readLanguage(const QString &dir)
{
    return readIniFile(iniPath(dir)).values.value(kLanguageKey).toString();
}

bool writeLanguage(const QString &dir, const QString &code)
{
    return writeValue(dir, kLanguageKey, code);
}

QString readRecordsFolder(const QString &dir)
{
    return readIniFile(iniPath(dir)).values.value(kRecordsFolderKey).toString();
}

bool writeRecordsFolder(const QString &dir, const QString &folder)
{
    return writeValue(dir, kRecordsFolderKey, folder);
}

TrafficFileSettings readTrafficFileSettings(const QString &dir)
{
    const auto values = readIniFile(iniPath(dir)).values;
    const auto number = [&values](const QString &key, int low, int high, int fallback) {
        bool ok = false;
        const int value = values.value(key).toInt(&ok);
        return ok && value >= low && value <= high ? value : fallback;
    };
    TrafficFileSettings settings;
    settings.path = values.value(kTrafficFileKey).toString();
    settings.limitMiB = number(kTrafficLimitKey, 1, TrafficFileSettings::MaxLimitMiB, TrafficFileSettings::DefaultLimitMiB);
    settings.keep = number(kTrafficKeepKey, 1, TrafficFileSettings::MaxKeep, TrafficFileSettings::DefaultKeep);
    return settings;
}

bool writeTrafficFileSettings(const QString &dir, const TrafficFileSettings &settings)
{
    return updateIniFile(iniPath(dir), [&](QSettings &ini) {
        ini.setValue(kTrafficFileKey, settings.path);
        ini.setValue(kTrafficLimitKey, settings.limitMiB);
        ini.setValue(kTrafficKeepKey, settings.keep);
    });
}
