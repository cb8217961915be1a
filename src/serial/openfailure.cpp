#include "openfailure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#ifndef Q_OS_WIN
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The translation context of the texts below.
struct FailureTexts
{
    Q_DECLARE_TR_FUNCTIONS(OpenFailure)
};

} // namespace

QString openFailureText(const OpenFailure &failure)
{
    // A device named on a command line is its own name; the window's ports are COMn.
    const QString port = failure.via == PortRoute::Via::Direct ? failure.device : portName(failure.port);
    switch (failure.cause) {
    case OpenFailure::Cause::None:
        return {};
    case OpenFailure::Cause::NoDevice:
        switch (failure.via) {
        case PortRoute::Via::Entry:
            return FailureTexts::tr("%1 打不开：链接 %1 指向的 %2 不存在（适配器拔出了？）").arg(port, failure.device);
        case PortRoute::Via::Mapping:
            return FailureTexts::tr("%1 打不开：分配给它的适配器 %2 未插上").arg(port, failure.device);
        case PortRoute::Via::Native:
            return FailureTexts::tr("%1 打不开：没有这个端口").arg(port);
        case PortRoute::Via::Direct:
            return FailureTexts::tr("%1 打不开：没有这个设备").arg(port);
        case PortRoute::Via::Unrouted:
            return FailureTexts::tr("%1 打不开：没有分配适配器，板载串口已关闭；可在“通讯 → 串口映射…”中给 %1 分配适配器").arg(port);
        case PortRoute::Via::OnBoard:
        case PortRoute::Via::Nothing:
        case PortRoute::Via::Gateway: // a connection fails in its own words
            break;
        }
        return FailureTexts::tr("%1 打不开：没有设备 %2；可在“通讯 → 串口映射…”中给 %1 分配适配器").arg(port, failure.device);
    case OpenFailure::Cause::Permission:
        // A device only root may open is not fixed by joining a group.
        if (failure.group.isEmpty() || failure.group == QLatin1String("root"))
            return FailureTexts::tr("%1 打不开：无权读写 %2；请管理员开放它的读写权限").arg(port, failure.device);
        return FailureTexts::tr("%1 打不开：无权读写 %2（属组 %3）。修复：sudo usermod -aG %3 $USER，然后重新登录")
            .arg(port, failure.device, failure.group);
    case OpenFailure::Cause::Busy:
        if (failure.holders.isEmpty())
            return FailureTexts::tr("%1 打不开：%2 正被占用（%3）").arg(port, failure.device, failure.detail);
        return FailureTexts::tr("%1 打不开：%2 正被其他程序占用：%3").arg(port, failure.device, failure.holders.join(QStringLiteral("、")));
    case OpenFailure::Cause::SystemConsole:
        return FailureTexts::tr("%1 未打开：%2 是系统控制台（内核在其上输出消息），不作串口使用").arg(port, failure.device);
    case OpenFailure::Cause::Other:
        return FailureTexts::tr("%1 打不开：%2：%3").arg(port, failure.device, failure.detail);
    }
    return {};
}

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
#ifndef Q_OS_WIN
    // The serial port reports a refused open, a lock held by another program and exclusive use by
    // another program all as a permission error; only the file's own permissions tell them apart.
    const QByteArray path = QFile::encodeName(route.device);
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES) {
        failure.cause = OpenFailure::Cause::Permission;
        failure.group = deviceGroup(route.device);
        return failure;
    }
    failure.holders = deviceHolders(route.device);
#endif
    failure.cause = OpenFailure::Cause::Busy;
    return failure;
}

QString deviceGroup(const QString &device)
{
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    return {};
#else
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return {};
    const group *owner = ::getgrgid(info.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString::number(info.st_gid);
#endif
}

QStringList deviceHolders(const QString &device, const QString &procDir)
{
    QStringList holders;
#ifdef Q_OS_WIN
    Q_UNUSED(device);
    Q_UNUSED(procDir);
#else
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
#endif
    return holders;
}
