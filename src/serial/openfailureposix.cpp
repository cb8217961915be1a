#include "openfailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// What a device node, its permissions and /proc tell of a failed open.

OpenFailure diagnoseOpenFailure(int port, const PortRoute &route, int openError, const QString &errorText)
{
    OpenFailure failure;
    failure.port = port;
    failure.via = route.via;
    failure.device = route.reachesDevice() ? route.device : route.named;
    failure.detail = errorText;

    if (!route.reachesDevice() || openError == QSerialPort::DeviceNotFoundError
        || (route.via != PortRoute::Via::Native && !QFileInfo::exists(route.device))) {
        failure.cause = OpenFailure::Cause::NoDevice;
        return failure;
    }
    if (openError != QSerialPort::PermissionError) {
        failure.cause = OpenFailure::Cause::Other;
        return failure;
    }
    // The serial port reports a refused open, a lock held by another program and exclusive use by
    // another program all as a permission error; only the file's own permissions tell them apart.
    const QByteArray path = QFile::encodeName(route.device);
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        failure.cause = OpenFailure::Cause::Permission;
        failure.group = deviceGroup(route.device);
        return failure;
    }
    failure.holders = deviceHolders(route.device);
    failure.cause = OpenFailure::Cause::Busy;
    return failure;
}

QString deviceGroup(const QString &device)
{
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return {};
    const group *owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(info.st_gid);
}

QStringList deviceHolders(const QString &device, const QString &procDir)
{
    QStringList holders;
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return holders;
    const QByteArray wanted = QFile::encodeName(target);
    const QStringList processes = QDir(procDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QByteArray fdDir = QFile::encodeName(procDir + QLatin1Char('/') + pid + QStringLiteral("/fd"));
        DIR *fds = ::opendir(fdDir.constData());
        if (!fds) // another user's process: not ours to see
            continue;
        bool holds = false;
        while (const dirent *entry = ::readdir(fds)) {
            char link[4096];
            const QByteArray fdPath = fdDir + '/' + entry->d_name;
            const ssize_t length = ::readlink(fdPath.constData(), link, sizeof link);
            if (length > 0 && QByteArrayView(link, length) == wanted) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (!holds)
            continue;
        QFile comm(procDir + QLatin1Char('/') + pid + QStringLiteral("/comm"));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readLine(64)).trimmed() : QString();
        holders << (name.isEmpty() ? pid : QStringLiteral("%1 (%2)").arg(name, pid));
    }
    return holders;
}
