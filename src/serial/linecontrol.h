#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How the port drives its RTS and DTR lines: an RS-485 adapter without automatic direction
// switching turns its driver on by RTS, and some converters take their power from DTR.
struct DirectionControl
{
    // Driver: as the port's driver leaves it (what every open did before the choice existed).
    enum class Rts : quint8 { Driver, Toggle, On, Off };
    enum class Dtr : quint8 { Driver, On, Off };
    Rts rts = Rts::Driver;
    Dtr dtr = Dtr::Driver;

    bool isDriverDefault() const { return rts == Rts::Driver && dtr == Dtr::Driver; }
    friend bool operator==(const DirectionControl &, const DirectionControl &) = default;
};

// The words luxctl's --rts/--dtr and luxtool.ini use: "toggle", "on", "off", and "driver" for
// the driver's own; none for anything else.
std::optional<DirectionControl::Rts> parseRts(QStringView text);
std::optional<DirectionControl::Dtr> parseDtr(QStringView text);
QString rtsWord(DirectionControl::Rts rts);
QString dtrWord(DirectionControl::Dtr dtr);

// The DCB's fRtsControl and fDtrControl for a choice, as winbase.h numbers them
// (RTS_CONTROL_DISABLE 0, _ENABLE 1, _TOGGLE 3; DTR_CONTROL_DISABLE 0, _ENABLE 1). The driver's
// own is ENABLE for both, as every open set them before.
struct Win32LineControl
{
    unsigned rtsControl = 1;
    unsigned dtrControl = 1;
    friend bool operator==(const Win32LineControl &, const Win32LineControl &) = default;
};
Win32LineControl win32LineControl(const DirectionControl &control);

// For the operator, in their language: "RTS 发送时有效，DTR 关".
QString describeDirectionControl(const DirectionControl &control);

// Why an open failed when the port refused the choice: "此端口不支持 RS-485 方向控制（…）".
QString directionRefusedText(const DirectionControl &control);

// Kept in luxtool.ini beside the other settings (comm.set's format stays as it is).
DirectionControl readDirectionControl(const QString &dir);
bool writeDirectionControl(const QString &dir, const DirectionControl &control);
