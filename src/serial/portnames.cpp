#include "portnames.h"

#include "settingsfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kMappingGroup = QStringLiteral("ports");
const QString kOnBoardKey = QStringLiteral("onBoardPorts");

QString mappingPath(const QString &settingsDir)
{
    return QDir(settingsDir).filePath(QLatin1String(kPortMappingFileName));
}

// The device itself, links resolved, or empty when nothing is there.
QString existingDevice(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QString();
}

bool sameDevice(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString resolved = existingDevice(a);
    return !resolved.isEmpty() && resolved == existingDevice(b);
}

} // namespace

QString portName(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

QString portDeviceName(int number, const QString &settingsDir)
{
    return routePort(number, settingsDir).device;
}

QMap<int, QString> portMapping(const QString &settingsDir)
{
    QMap<int, QString> mapping;
    // Read once and kept until the file changes: the port list asks for every one of its items.
    const QString prefix = kMappingGroup + QLatin1String("/COM");
    const IniFileContent file = readIniFile(mappingPath(settingsDir));
    for (auto [key, value] : file.values.asKeyValueRange()) {
        if (!key.startsWith(prefix))
            continue;
        bool ok = false;
        const int number = key.mid(prefix.size()).toInt(&ok);
        const QString device = value.toString();
        if (ok && number >= 1 && !device.isEmpty())
            mapping.insert(number, device);
    }
    return mapping;
}

bool onBoardPortsEnabled(const QString &settingsDir)
{
    return readIniFile(mappingPath(settingsDir)).values.value(kOnBoardKey, true).toBool();
}

bool setOnBoardPortsEnabled(const QString &settingsDir, bool enabled)
{
    return updateIniFile(mappingPath(settingsDir), [&](QSettings &file) {
        if (enabled)
            file.remove(kOnBoardKey);
        else
            file.setValue(kOnBoardKey, false);
    });
}

bool assignPortDevice(const QString &settingsDir, int number, const QString &device)
{
    if (number < 1)
        return false;
    // Where adapters are not assigned, only a gateway is.
    if (!portMappingSupported() && !device.isEmpty() && !parseGatewayText(device))
        return false;
    const QMap<int, QString> mapping = portMapping(settingsDir);
    return updateIniFile(mappingPath(settingsDir), [&](QSettings &file) {
        file.beginGroup(kMappingGroup);
        if (!device.isEmpty()) {
            for (auto [other, otherDevice] : mapping.asKeyValueRange()) {
                if (other != number && sameDevice(otherDevice, device))
                    file.remove(portName(other));
            }
            file.setValue(portName(number), device);
        } else {
            file.remove(portName(number));
        }
        file.endGroup();
    });
}

bool isInsideFolder(const QString &path, const QStringList &folders, Qt::CaseSensitivity sensitivity)
{
    // Either separator on every system: the rule is tested where the other one is native.
    const auto clean = [](QString name) { return QDir::cleanPath(name.replace(QLatin1Char('\\'), QLatin1Char('/'))); };
    const QString cleaned = clean(path);
    for (const QString &folder : folders) {
        const QString root = clean(folder);
        if (root.isEmpty() || root == QLatin1String("."))
            continue;
        if (cleaned.compare(root, sensitivity) == 0)
            return true;
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (cleaned.startsWith(prefix, sensitivity))
            return true;
    }
    return false;
}

QString chooseSettingsDirectory(const QString &programDir, bool writable, bool installed, const QString &configDir)
{
    return writable && !installed ? programDir : configDir;
}
