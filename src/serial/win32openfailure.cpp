#include "openfailure.h"

#include <windows.h>

// What Windows tells of a failed open: openError is GetLastError() of CreateFile. It names no
// process that holds a port, and a COM port has no group.

OpenFailure diagnoseOpenFailure(int port, const PortRoute &route, int openError, const QString &errorText)
{
    OpenFailure failure;
    failure.port = port;
    failure.via = route.via;
    failure.device = route.reachesDevice() ? route.device : route.named;
    failure.detail = errorText;
    switch (DWORD(openError)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
        failure.cause = OpenFailure::Cause::NoDevice;
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        failure.cause = OpenFailure::Cause::Busy;
        break;
    default:
        failure.cause = route.reachesDevice() ? OpenFailure::Cause::Other : OpenFailure::Cause::NoDevice;
        break;
    }
    return failure;
}

QString deviceGroup(const QString &device)
{
    Q_UNUSED(device);
    return {};
}

QStringList deviceHolders(const QString &device, const QString &procDir)
{
    Q_UNUSED(device);
    Q_UNUSED(procDir);
    return {};
}
