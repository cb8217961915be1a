#include "openfailure.h"

#include <QCoreApplication>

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
