#include "serialdevices.h"

#include "windowsports.h"


#include <algorithm>

#include <windows.h>

// The ports Windows lists under HARDWARE\DEVICEMAP\SERIALCOMM: every port a driver created,
// virtual pairs and modem-class ports included.

QList<SerialDevice> presentSerialDevices(const QString &byIdDir, const QString &sysfsRoot)
{
    Q_UNUSED(byIdDir);
    Q_UNUSED(sysfsRoot);
    QList<SerialDevice> devices;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return devices;
    for (DWORD index = 0;; ++index) {
        // The value's name is the driver's device (its backslashes are no key separators).
        wchar_t valueName[256];
        DWORD nameLength = 256;
        wchar_t data[64];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        const LONG result = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE *>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        const QString name = QString::fromWCharArray(data, int(dataSize / sizeof(wchar_t))).remove(QChar(0)).trimmed();
        if (!windowsPortNumber(name))
            continue;
        SerialDevice device;
        device.location = name.toUpper();
        // \Device\VCP0 (FTDI), \Device\USBSER000 (CDC), \Device\Serial0 (on-board).
        device.driver = QString::fromWCharArray(valueName, int(nameLength)).section(QLatin1Char('\\'), -1);
        device.usb = device.driver.startsWith(QLatin1String("VCP"), Qt::CaseInsensitive)
            || device.driver.startsWith(QLatin1String("USBSER"), Qt::CaseInsensitive)
            || device.driver.startsWith(QLatin1String("CH341"), Qt::CaseInsensitive);
        devices << device;
    }
    RegCloseKey(key);
    std::sort(devices.begin(), devices.end(), [](const SerialDevice &a, const SerialDevice &b) {
        return windowsPortNumber(a.location).value_or(0) < windowsPortNumber(b.location).value_or(0);
    });
    return devices;
}
