#include "linecontrol.h"

#include "settingsfiles.h"
#include "toolsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>

namespace {

struct LineControlTexts
{
    Q_DECLARE_TR_FUNCTIONS(LineControl)
};

const QString kRtsKey = QStringLiteral("line/rts");
const QString kDtrKey = QStringLiteral("line/dtr");

QString iniPath(const QString &dir)
{
    return QDir(dir).filePath(QString::fromLatin1(kToolSettingsFileName));
}

} // namespace

std::optional<DirectionControl::Rts> parseRts(QStringView text)
{
    using Rts = DirectionControl::Rts;
    for (const Rts rts : { Rts::Driver, Rts::Toggle, Rts::On, Rts::Off }) {
        if (text.compare(rtsWord(rts), Qt::CaseInsensitive) == 0)
            return rts;
    }
    return std::nullopt;
}

std::optional<DirectionControl::Dtr> parseDtr(QStringView text)
{
    using Dtr = DirectionControl::Dtr;
    for (const Dtr dtr : { Dtr::Driver, Dtr::On, Dtr::Off }) {
        if (text.compare(dtrWord(dtr), Qt::CaseInsensitive) == 0)
            return dtr;
    }
    return std::nullopt;
}

QString rtsWord(DirectionControl::Rts rts)
{
    switch (rts) {
    case DirectionControl::Rts::Toggle: return QStringLiteral("toggle");
    case DirectionControl::Rts::On: return QStringLiteral("on");
    case DirectionControl::Rts::Off: return QStringLiteral("off");
    case DirectionControl::Rts::Driver: break;
    }
    return QStringLiteral("driver");
}

QString dtrWord(DirectionControl::Dtr dtr)
{
    switch (dtr) {
    case DirectionControl::Dtr::On: return QStringLiteral("on");
    case DirectionControl::Dtr::Off: return QStringLiteral("off");
    case DirectionControl::Dtr::Driver: break;
    }
    return QStringLiteral("driver");
}

Win32LineControl win32LineControl(const DirectionControl &control)
{
    Win32LineControl fields;
    switch (control.rts) {
    case DirectionControl::Rts::Toggle: fields.rtsControl = 3; break;
    case DirectionControl::Rts::Off: fields.rtsControl = 0; break;
    case DirectionControl::Rts::On:
    case DirectionControl::Rts::Driver: fields.rtsControl = 1; break;
    }
    fields.dtrControl = control.dtr == DirectionControl::Dtr::Off ? 0 : 1;
    return fields;
}

QString describeDirectionControl(const DirectionControl &control)
{
    QStringList parts;
    switch (control.rts) {
    case DirectionControl::Rts::Toggle: parts << LineControlTexts::tr("RTS 发送时有效"); break;
    case DirectionControl::Rts::On: parts << LineControlTexts::tr("RTS 开"); break;
    case DirectionControl::Rts::Off: parts << LineControlTexts::tr("RTS 关"); break;
    case DirectionControl::Rts::Driver: break;
    }
    switch (control.dtr) {
    case DirectionControl::Dtr::On: parts << LineControlTexts::tr("DTR 开"); break;
    case DirectionControl::Dtr::Off: parts << LineControlTexts::tr("DTR 关"); break;
    case DirectionControl::Dtr::Driver: break;
    }
    return parts.isEmpty() ? LineControlTexts::tr("RTS、DTR 由驱动决定") : parts.join(LineControlTexts::tr("，"));
}

QString directionRefusedText(const DirectionControl &control)
{
    return LineControlTexts::tr("此端口不支持 RS-485 方向控制（%1）").arg(describeDirectionControl(control));
}

DirectionControl readDirectionControl(const QString &dir)
{
    const IniFileContent ini = readIniFile(iniPath(dir));
    DirectionControl control;
    // A word this version does not know leaves the driver's own.
    control.rts = parseRts(ini.values.value(kRtsKey).toString()).value_or(DirectionControl::Rts::Driver);
    control.dtr = parseDtr(ini.values.value(kDtrKey).toString()).value_or(DirectionControl::Dtr::Driver);
    return control;
}

bool writeDirectionControl(const QString &dir, const DirectionControl &control)
{
    return updateIniFile(iniPath(dir), [&](QSettings &ini) {
        // The driver's own is no value: a luxtool.ini of an older version reads the same.
        if (control.rts == DirectionControl::Rts::Driver)
            ini.remove(kRtsKey);
        else
            ini.setValue(kRtsKey, rtsWord(control.rts));
        if (control.dtr == DirectionControl::Dtr::Driver)
            ini.remove(kDtrKey);
        else
            ini.setValue(kDtrKey, dtrWord(control.dtr));
    });
}
