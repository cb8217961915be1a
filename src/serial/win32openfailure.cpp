#include "openfailure.h"

// What Windows tells of a failed open. It names no process that holds a port, and a COM port has
// no group.

OpenFailure diagnoseOpenFailure(int port, const PortRoute &route, int openError, const QString &errorText)
{
    OpenFailure failure;
    failure.port = port;
    failure.via = route.via;
    failure.device = route.reachesDevice() ? route.device : route.named;
    failure.detail = errorText;
    // The transport's fault in QSerialPort's numbers: DeviceNotFoundError, PermissionError (on
    // Windows, ERROR_ACCESS_DENIED: another program holds the port).
    switch (openError) {
    case kOpenErrorNoDevice:
        failure.cause = OpenFailure::Cause::NoDevice;
        break;
    case kOpenErrorPermission:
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
