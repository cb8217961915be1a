#include "serialdevices.h"

#include "windowsports.h"

// clang-format off: initguid.h must come before devguid.h to define the class GUIDs.
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

namespace {

// Every port a driver created, virtual pairs and modem-class ports included.
QList<SerialDevice> listedPorts()
{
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
    return devices;
}

QString deviceProperty(HDEVINFO set, SP_DEVINFO_DATA &info, DWORD property)
{
    wchar_t text[256];
    DWORD type = 0;
    DWORD size = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, property, &type, reinterpret_cast<BYTE *>(text),
                                           sizeof text - sizeof(wchar_t), &size)
        || type != REG_SZ)
        return {};
    return QString::fromWCharArray(text, int(size / sizeof(wchar_t))).remove(QChar(0)).trimmed();
}

// The COMn a device's own key names: PortName for a port, AttachedTo for a modem.
QString devicePort(HDEVINFO set, SP_DEVINFO_DATA &info)
{
    HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE)
        return {};
    QString port;
    for (const wchar_t *value : { L"PortName", L"AttachedTo" }) {
        wchar_t data[64];
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE *>(data), &size) == ERROR_SUCCESS
            && type == REG_SZ) {
            port = QString::fromWCharArray(data, int(size / sizeof(wchar_t))).remove(QChar(0)).trimmed();
            if (windowsPortNumber(port))
                break;
        }
    }
    RegCloseKey(key);
    return port;
}

// What the device manager shows of the present ports and modems.
QList<WindowsPortEntry> describedPorts()
{
    QList<WindowsPortEntry> entries;
    for (const GUID *deviceClass : { &GUID_DEVCLASS_PORTS, &GUID_DEVCLASS_MODEM }) {
        const HDEVINFO set = SetupDiGetClassDevsW(deviceClass, nullptr, nullptr, DIGCF_PRESENT);
        if (set == INVALID_HANDLE_VALUE)
            continue;
        SP_DEVINFO_DATA info{};
        info.cbSize = sizeof info;
        for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &info); ++index) {
            WindowsPortEntry entry;
            entry.port = devicePort(set, info);
            if (!windowsPortNumber(entry.port))
                continue;
            entry.friendlyName = deviceProperty(set, info, SPDRP_FRIENDLYNAME);
            if (entry.friendlyName.isEmpty())
                entry.friendlyName = deviceProperty(set, info, SPDRP_DEVICEDESC);
            entry.manufacturer = deviceProperty(set, info, SPDRP_MFG);
            entries << entry;
        }
        SetupDiDestroyDeviceInfoList(set);
    }
    return entries;
}

} // namespace

QList<SerialDevice> presentSerialDevices(const QString &byIdDir, const QString &sysfsRoot)
{
    Q_UNUSED(byIdDir);
    Q_UNUSED(sysfsRoot);
    return windowsPortDevices(listedPorts(), describedPorts());
}
