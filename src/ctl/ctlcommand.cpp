#include "ctlcommand.h"
#include "mqttpublisher.h"

#include "serial/filenamebytes.h"
#include "serial/gateway.h"
#include "serial/settingsfiles.h"

#include "link/numbers.h"
#include "link/scanplan.h"
#include "serial/toolsettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>


namespace lux::ctl {
namespace {

// The window's loop interval range, and the addresses the address change takes.
constexpr int kMinInterval = 50;
constexpr int kMaxInterval = 60000;
constexpr int kMaxBaud = 4000000;

// Translated when asked for: the operator's language is installed before the parser is built.
QString description()
{
    return QCoreApplication::translate("luxctl",
        "在 shell、脚本或服务中使用光照度传感器：每个读数一行，加 --json 则每行一个 JSON 对象。\n"
        "详见 luxctl(1)。\n"
        "\n"
        "命令：\n"
        "  read                         读一次寄存器 0-2：光照度、温度、湿度\n"
        "  watch --interval MS [--count N] [--csv FILE|-]\n"
        "                               循环读取；CSV 与窗口的 CSV 记录相同\n"
        "  listen [--count N]           接收传感器主动上传（通讯方式 2）的帧\n"
        "  param get [scale|mode|interval|offset|all]\n"
        "  param set NAME VALUE         scale 按窗口中的写法（1.0000），发送时乘以 10000\n"
        "  address get                  读地址（FA 25 ...）\n"
        "  address set NEW              把 --station 的地址改为 NEW（1-35）\n"
        "  profile read [--save FILE]   读四个参数；可保存为 .luxprofile 配置文件\n"
        "  profile diff FILE            传感器与配置文件比较：相同退出 0，不同退出 5\n"
        "  profile apply FILE           写入不同的值，再全部回读：每个值都校验通过才退出 0，\n"
        "                               回读的值不同时退出 5\n"
        "  commission --first N [--profile FILE] [--record FILE.csv] [--count N] [--check-bus]\n"
        "             [--note TEXT]     逐个分配地址：等待每个新传感器（每次只接一个），\n"
        "                               给它下一个地址，应用配置并回读每个值\n"
        "  scan [--sweep]               在每个端口、每种波特率上查找，同“工具 → 查找传感器”\n"
        "  bus --stations LIST --interval MS [--count N] [--csv FILE|-]\n"
        "  bus --stations LIST --check FILE\n"
        "                               每个站与配置文件比较：same、differs 或 silent\n"
        "  publish --mqtt mqtt[s]://HOST[:PORT][/PREFIX] [--stations LIST] [--interval MS] [--count N]\n"
        "          [--ha-discovery] [--mqtt-ca FILE] [--mqtt-user NAME --mqtt-password-file FILE] ...\n"
        "                               把读数发布到 MQTT 代理，主题 PREFIX/<station>/state\n"
        "  publish --config FILE        同上，所有选项来自一个 INI 文件（作为服务运行）\n"
        "\n"
        "不带连接选项时：使用 comm.set 中保存的端口和波特率，与窗口启动时相同。\n"
        "退出状态：0 每次交换都有应答（或为广播）；1 用法、端口或连接错误；2 有交换未应答；\n"
        "3 被拒绝（异常码）；4 乱码或不匹配。多次交换时取最差的一个，顺序为 1、2、4、3。\n"
        "5：profile diff 发现差异，或 profile apply 回读的值与配置不同。");
}

enum class Opt {
    Port, Device, RtuTcp, ModbusTcp, Baud, Station, Timeout, Rts, Dtr, Json, SettingsDir, Interval, Count,
    Csv, Sweep, Stations, Mqtt, HaDiscovery, Force, Save, Verbose, MqttCa, MqttCert, MqttKey, MqttUser,
    MqttPasswordFile, MqttInsecure, RetainState, OfflineAfter, ExpireAfter, DiscoveryPrefix, GiveUp,
    MqttKeepAlive, Config, First, Profile, Record, CheckBus, Note, Check
};

// Every option in --help's order: its name, what it does, the word for its value (a switch has
// none), whether only the commands that name it take it, and whether a --config file may hold it.
struct OptionRow
{
    Opt id;
    const char *name;
    const char *help;
    const char *value;
    bool commandOnly;
    bool inConfig;
};

constexpr OptionRow kOptionRows[] = {
    { Opt::Port, "port", QT_TRANSLATE_NOOP("luxctl", "按窗口的端口规则找 COMn（设置目录中的 COMn 链接或已分配的适配器）。"), "COMn", false, true },
    { Opt::Device, "device", QT_TRANSLATE_NOOP("luxctl", "直接打开的串口设备。"), "PATH", false, true },
    { Opt::RtuTcp, "rtu-tcp", QT_TRANSLATE_NOOP("luxctl", "经 TCP 传送 RTU 帧（透明串口服务器）。"), "HOST:PORT", false, true },
    { Opt::ModbusTcp, "modbus-tcp", QT_TRANSLATE_NOOP("luxctl", "Modbus TCP；单元标识即站号。"), "HOST:PORT", false, true },
    { Opt::Baud, "baud", QT_TRANSLATE_NOOP("luxctl", "波特率（默认：comm.set 中的，否则 9600）。"), "RATE", false, true },
    { Opt::Station, "station", QT_TRANSLATE_NOOP("luxctl", "站号，0-247（默认 1；0 为广播）。"), "N", false, true },
    { Opt::Timeout, "timeout", QT_TRANSLATE_NOOP("luxctl", "应答超时，单位 ms，100-60000（默认：luxtool.ini 中的，否则 1000）。"), "MS", false, true },
    { Opt::Rts, "rts", QT_TRANSLATE_NOOP("luxctl", "串口的 RTS：toggle（发送时有效，用于 RS-485 收发切换）、on 或 off（默认：luxtool.ini 中的，否则由驱动决定）。"), "toggle|on|off", false, true },
    { Opt::Dtr, "dtr", QT_TRANSLATE_NOOP("luxctl", "串口的 DTR：on 或 off（默认：luxtool.ini 中的，否则由驱动决定）。"), "on|off", false, true },
    { Opt::Json, "json", QT_TRANSLATE_NOOP("luxctl", "每次交换输出一行 JSON 对象。"), nullptr, false, true },
    { Opt::SettingsDir, "settings-dir", QT_TRANSLATE_NOOP("luxctl", "comm.set、ports.ini、luxtool.ini 和 COMn 链接所在的目录（默认：luxtool 的）。"), "DIR", false, true },
    { Opt::Interval, "interval", QT_TRANSLATE_NOOP("luxctl", "watch、bus、publish：从一次请求（一轮）到下一次的 ms 数，50-60000。"), "MS", true, true },
    { Opt::Count, "count", QT_TRANSLATE_NOOP("luxctl", "watch、listen、bus、publish：N 个读数后停止（默认：直到 Ctrl-C）。"), "N", true, true },
    { Opt::Csv, "csv", QT_TRANSLATE_NOOP("luxctl", "watch、bus：读数以 CSV 写入 FILE（追加）或 -（标准输出）。"), "FILE", true, true },
    { Opt::Sweep, "sweep", QT_TRANSLATE_NOOP("luxctl", "scan：在每个端口和波特率上还逐一询问地址 1-35。"), nullptr, true, true },
    { Opt::Stations, "stations", QT_TRANSLATE_NOOP("luxctl", "bus、publish：站号，如 1-5,7。"), "LIST", true, true },
    { Opt::Mqtt, "mqtt", QT_TRANSLATE_NOOP("luxctl", "publish：MQTT 代理，mqtt://HOST[:PORT][/PREFIX]。"), "URL", true, true },
    { Opt::HaDiscovery, "ha-discovery", QT_TRANSLATE_NOOP("luxctl", "publish：为每个站的三个传感器发送 Home Assistant MQTT 发现配置。"), nullptr, true, true },
    { Opt::Force, "force", QT_TRANSLATE_NOOP("luxctl", "address set：允许 --station 0，即把总线上每个传感器都设为新地址。"), nullptr, true, false },
    { Opt::Save, "save", QT_TRANSLATE_NOOP("luxctl", "profile read：把读到的值保存为配置文件（.luxprofile）。"), "FILE", true, true },
    { Opt::Verbose, "verbose", QT_TRANSLATE_NOOP("luxctl", "在标准错误输出中说明每次交换的判定及原因，以及每次重新连接。"), nullptr, false, true },
    { Opt::MqttCa, "mqtt-ca", QT_TRANSLATE_NOOP("luxctl", "publish，mqtts://：签发代理证书的证书颁发机构（默认：系统的）。"), "FILE", true, true },
    { Opt::MqttCert, "mqtt-cert", QT_TRANSLATE_NOOP("luxctl", "publish，mqtts://：客户端证书（PEM），与 --mqtt-key 一起使用。"), "FILE", true, true },
    { Opt::MqttKey, "mqtt-key", QT_TRANSLATE_NOOP("luxctl", "publish，mqtts://：客户端证书的私钥（PEM，未加密）。"), "FILE", true, true },
    { Opt::MqttUser, "mqtt-user", QT_TRANSLATE_NOOP("luxctl", "publish：代理认可的用户名。"), "NAME", true, true },
    { Opt::MqttPasswordFile, "mqtt-password-file", QT_TRANSLATE_NOOP("luxctl", "publish：密码，取文件的第一行（否则取 LUXCTL_MQTT_PASSWORD；不接受命令行参数）。"), "FILE", true, true },
    { Opt::MqttInsecure, "mqtt-insecure", QT_TRANSLATE_NOOP("luxctl", "publish，mqtts://：接受签发给其他主机名的代理证书。"), nullptr, true, true },
    { Opt::RetainState, "retain-state", QT_TRANSLATE_NOOP("luxctl", "publish：代理保留每个站的最后一个读数（retained）。"), nullptr, true, true },
    { Opt::OfflineAfter, "offline-after", QT_TRANSLATE_NOOP("luxctl", "publish：一个站连续 N 次失败后为离线，1-1000（默认 3）。"), "N", true, true },
    { Opt::ExpireAfter, "expire-after", QT_TRANSLATE_NOOP("luxctl", "publish --ha-discovery：S 秒内没有新值时 Home Assistant 忘掉该值。"), "S", true, true },
    { Opt::DiscoveryPrefix, "discovery-prefix", QT_TRANSLATE_NOOP("luxctl", "publish --ha-discovery：Home Assistant 的发现前缀（默认 homeassistant）。"), "PREFIX", true, true },
    { Opt::GiveUp, "give-up", QT_TRANSLATE_NOOP("luxctl", "publish：与 --count 一起使用时，连不上代理 S 秒后结束（退出 1）（默认 30）。"), "S", true, true },
    { Opt::MqttKeepAlive, "mqtt-keepalive", QT_TRANSLATE_NOOP("luxctl", "publish：代理 S 秒没有消息时发 ping，再过约 S 秒仍无应答视为断开，5-3600（默认 60）。"), "S", true, true },
    { Opt::Config, "config", QT_TRANSLATE_NOOP("luxctl", "从 INI 文件读取选项，每个选项一行 \"name = value\"（开关写 true）；命令行上给出的优先。"), "FILE", false, false },
    { Opt::First, "first", QT_TRANSLATE_NOOP("luxctl", "commission：第一个传感器得到的地址，1-35。"), "N", true, false },
    { Opt::Profile, "profile", QT_TRANSLATE_NOOP("luxctl", "commission：应用到每个传感器的配置文件。"), "FILE", true, false },
    { Opt::Record, "record", QT_TRANSLATE_NOOP("luxctl", "commission：调试记录，每个传感器一行 CSV（追加）。"), "FILE", true, false },
    { Opt::CheckBus, "check-bus", QT_TRANSLATE_NOOP("luxctl", "commission：跳过线上已有其他传感器应答的地址。"), nullptr, true, false },
    { Opt::Note, "note", QT_TRANSLATE_NOOP("luxctl", "commission：写入记录每一行的操作员备注。"), "TEXT", true, false },
    { Opt::Check, "check", QT_TRANSLATE_NOOP("luxctl", "bus：把每个站与此配置文件比较，而不是轮询。"), "FILE", true, false },
};

constexpr bool rowsInOrder()
{
    for (std::size_t i = 0; i < std::size(kOptionRows); ++i) {
        if (kOptionRows[i].id != Opt(i))
            return false;
    }
    return true;
}
static_assert(rowsInOrder(), "kOptionRows lists the options in Opt's order");

// The table's options, translated: built after the operator's language is installed.
class Options
{
public:
    Options()
    {
        for (const OptionRow &row : kOptionRows) {
            m_all.append(QCommandLineOption(QString::fromLatin1(row.name), QCoreApplication::translate("luxctl", row.help),
                                            row.value ? QString::fromLatin1(row.value) : QString()));
        }
    }
    const QCommandLineOption &operator[](Opt id) const { return m_all[qsizetype(id)]; }
    const QList<QCommandLineOption> &all() const { return m_all; }

private:
    QList<QCommandLineOption> m_all;
};

// Whether an option a --config file may hold takes a value; the password is never one of them.
bool takesValue(const QString &name, bool *known)
{
    for (const OptionRow &row : kOptionRows) {
        if (row.inConfig && name == QLatin1String(row.name)) {
            *known = true;
            return row.value != nullptr;
        }
    }
    *known = false;
    return false;
}

// The options of a --config file as command-line arguments, or what is wrong with the file.
std::optional<QStringList> configArguments(const QString &path, QString *error)
{
    const QString shown = displayFileName(path);
    const SettingsFileRead read = readNamedFile(path, kNamedFileLimit);
    if (read.state != SettingsFileRead::State::Read) {
        *error = QCoreApplication::translate("luxctl", "--config：无法读取“%1”").arg(shown) + QStringLiteral("（%1）").arg(read.problem);
        return std::nullopt;
    }
    const std::optional<QMap<QString, QVariant>> file = iniValues(read.content);
    if (!file) {
        *error = QCoreApplication::translate("luxctl", "--config %1：不是 INI 文件").arg(shown);
        return std::nullopt;
    }
    QStringList arguments;
    for (auto entry = file->cbegin(); entry != file->cend(); ++entry) {
        const QString &key = entry.key();
        const QString where = QCoreApplication::translate("luxctl", "--config %1：").arg(shown);
        if (key == QLatin1String("mqtt-password")) {
            *error = where + QCoreApplication::translate("luxctl", "密码放在单独的文件里，由 mqtt-password-file 指明");
            return std::nullopt;
        }
        bool known = false;
        const bool valued = takesValue(key, &known);
        if (!known) {
            *error = where + QCoreApplication::translate("luxctl", "没有选项“%1”").arg(key);
            return std::nullopt;
        }
        // An unquoted value with commas (stations = 1-3,5) comes back as a list.
        const QString value = entry.value().toStringList().join(QLatin1Char(','));
        if (valued) {
            arguments << QStringLiteral("--") + key << value;
            continue;
        }
        const QString word = value.toLower();
        if (word == QLatin1String("true") || word == QLatin1String("yes") || word == QLatin1String("1"))
            arguments << QStringLiteral("--") + key;
        else if (word != QLatin1String("false") && word != QLatin1String("no") && word != QLatin1String("0")) {
            *error = where + QCoreApplication::translate("luxctl", "%1：应为 true 或 false，不是“%2”").arg(key, value);
            return std::nullopt;
        }
    }
    return arguments;
}

std::optional<qint64> wholeNumber(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// The broker's security and the publish-only numbers, checked together.
bool publishSecurity(const QCommandLineParser &parser, const Options &o, Invocation &run, QString *error)
{
    const auto fail = [error](const QString &why) {
        *error = why;
        return false;
    };
    const std::optional<BrokerAddress> broker = parseBrokerUrl(run.mqttUrl, error);
    if (!broker)
        return false;
    const bool tls = broker->tls;
    run.mqttCa = parser.value(o[Opt::MqttCa]);
    run.mqttCert = parser.value(o[Opt::MqttCert]);
    run.mqttKey = parser.value(o[Opt::MqttKey]);
    run.mqttUser = parser.value(o[Opt::MqttUser]);
    run.mqttPasswordFile = parser.value(o[Opt::MqttPasswordFile]);
    run.mqttInsecure = parser.isSet(o[Opt::MqttInsecure]);
    run.retainState = parser.isSet(o[Opt::RetainState]);
    if (!tls && (parser.isSet(o[Opt::MqttCa]) || parser.isSet(o[Opt::MqttCert]) || parser.isSet(o[Opt::MqttKey]) || run.mqttInsecure))
        return fail(QCoreApplication::translate("luxctl", "--mqtt-ca、--mqtt-cert、--mqtt-key 和 --mqtt-insecure 只用于 mqtts:// 代理"));
    if (run.mqttCert.isEmpty() != run.mqttKey.isEmpty())
        return fail(QCoreApplication::translate("luxctl", "--mqtt-cert 和 --mqtt-key 须一起给出"));
    if (parser.isSet(o[Opt::MqttPasswordFile]) && run.mqttUser.isEmpty())
        return fail(QCoreApplication::translate("luxctl", "--mqtt-password-file 需要 --mqtt-user"));
    if (parser.isSet(o[Opt::OfflineAfter])) {
        const auto n = wholeNumber(parser.value(o[Opt::OfflineAfter]), 1, 1000);
        if (!n)
            return fail(QCoreApplication::translate("luxctl", "--offline-after：应为 1 到 1000 次失败，不是“%1”").arg(parser.value(o[Opt::OfflineAfter])));
        run.offlineAfter = int(*n);
    }
    if (parser.isSet(o[Opt::ExpireAfter])) {
        const auto s = wholeNumber(parser.value(o[Opt::ExpireAfter]), 1, 86400 * 7);
        if (!s)
            return fail(QCoreApplication::translate("luxctl", "--expire-after：应为 1 到 604800 秒，不是“%1”").arg(parser.value(o[Opt::ExpireAfter])));
        if (!run.haDiscovery)
            return fail(QCoreApplication::translate("luxctl", "--expire-after 须与 --ha-discovery 一起使用"));
        run.expireAfterSeconds = int(*s);
    }
    if (parser.isSet(o[Opt::DiscoveryPrefix])) {
        static const QRegularExpression topicLevels(QStringLiteral("^[^+#/][^+#]*[^+#/]$|^[^+#/]$"));
        run.discoveryPrefix = parser.value(o[Opt::DiscoveryPrefix]);
        if (!topicLevels.match(run.discoveryPrefix).hasMatch())
            return fail(QCoreApplication::translate("luxctl", "--discovery-prefix：应为不含 + 或 #、两端不是 / 的主题，不是“%1”").arg(run.discoveryPrefix));
        if (!run.haDiscovery)
            return fail(QCoreApplication::translate("luxctl", "--discovery-prefix 须与 --ha-discovery 一起使用"));
    }
    if (parser.isSet(o[Opt::MqttKeepAlive])) {
        // libmosquitto refuses a keep-alive under 5 s.
        const auto s = wholeNumber(parser.value(o[Opt::MqttKeepAlive]), 5, 3600);
        if (!s)
            return fail(QStringLiteral("--mqtt-keepalive: 5 to 3600 s, not \"%1\"").arg(parser.value(o[Opt::MqttKeepAlive])));
        run.mqttKeepAliveSeconds = int(*s);
    }
    if (parser.isSet(o[Opt::GiveUp])) {
        const auto s = wholeNumber(parser.value(o[Opt::GiveUp]), 1, 86400);
        if (!s)
            return fail(QCoreApplication::translate("luxctl", "--give-up：应为 1 到 86400 秒，不是“%1”").arg(parser.value(o[Opt::GiveUp])));
        run.giveUpSeconds = int(*s);
    }
    return true;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments)
{
    ParsedCommandLine parsed;
    const Options o;
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addOptions(o.all());
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QCoreApplication::translate("luxctl", "read, watch, listen, param, address, profile, commission, scan, bus 或 publish。"),
                                 QStringLiteral("COMMAND [ARGS]"));

    const auto usage = [&parsed](const QString &error) {
        parsed.action = ParsedCommandLine::Action::Usage;
        parsed.error = error;
        return parsed;
    };
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(o[Opt::Config])) {
        if (parser.values(o[Opt::Config]).size() > 1)
            return usage(QCoreApplication::translate("luxctl", "只能有一个 --config"));
        QString error;
        const std::optional<QStringList> fromFile = configArguments(parser.value(o[Opt::Config]), &error);
        if (!fromFile)
            return usage(error);
        // The file's options first: for an option given twice the parser takes the last.
        QStringList merged = arguments.mid(0, 1) + *fromFile + arguments.mid(1);
        if (!parser.parse(merged))
            return usage(parser.errorText());
    }
    if (parser.isSet(help)) {
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.help = parser.helpText();
        return parsed;
    }
    if (parser.isSet(version)) {
        parsed.action = ParsedCommandLine::Action::Version;
        return parsed;
    }

    Invocation &run = parsed.invocation;
    int chosen = 0;
    for (const Opt c : { Opt::Port, Opt::Device, Opt::RtuTcp, Opt::ModbusTcp })
        chosen += parser.isSet(o[c]) ? 1 : 0;
    if (chosen > 1)
        return usage(QCoreApplication::translate("luxctl", "--port、--device、--rtu-tcp 和 --modbus-tcp 最多只能用一个"));
    if (parser.isSet(o[Opt::Port])) {
        static const QRegularExpression comPort(QStringLiteral("^(?:COM)?(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = comPort.match(parser.value(o[Opt::Port]));
        const auto number = match.hasMatch() ? wholeNumber(match.captured(1), 1, 255) : std::nullopt;
        if (!number)
            return usage(QCoreApplication::translate("luxctl", "--port：应为 COM1 到 COM255，不是“%1”").arg(parser.value(o[Opt::Port])));
        run.connection = Connection::Port;
        run.port = int(*number);
    } else if (parser.isSet(o[Opt::Device])) {
        run.connection = Connection::Device;
        run.target = parser.value(o[Opt::Device]);
        if (run.target.isEmpty())
            return usage(QCoreApplication::translate("luxctl", "--device：应为一个路径"));
    } else if (parser.isSet(o[Opt::RtuTcp]) || parser.isSet(o[Opt::ModbusTcp])) {
        const bool rtu = parser.isSet(o[Opt::RtuTcp]);
        const QString text = parser.value(rtu ? o[Opt::RtuTcp] : o[Opt::ModbusTcp]);
        if (!parseHostAndPort(text, &run.target, &run.tcpPort))
            return usage(QCoreApplication::translate("luxctl", "--%1：应为 HOST:PORT，不是“%2”").arg(rtu ? QStringLiteral("rtu-tcp") : QStringLiteral("modbus-tcp"), text));
        run.connection = rtu ? Connection::RtuTcp : Connection::ModbusTcp;
    }
    if (parser.isSet(o[Opt::Baud])) {
        const auto baud = wholeNumber(parser.value(o[Opt::Baud]), 1, kMaxBaud);
        if (!baud)
            return usage(QCoreApplication::translate("luxctl", "--baud：波特率应为 1 到 %1，不是“%2”").arg(kMaxBaud).arg(parser.value(o[Opt::Baud])));
        run.baud = int(*baud);
    }
    if (parser.isSet(o[Opt::Station])) {
        const auto station = wholeNumber(parser.value(o[Opt::Station]), 0, kHighestStation);
        if (!station)
            return usage(QCoreApplication::translate("luxctl", "--station：应为 0 到 %1，不是“%2”").arg(kHighestStation).arg(parser.value(o[Opt::Station])));
        run.station = int(*station);
    }
    if (parser.isSet(o[Opt::Timeout])) {
        const auto timeout = wholeNumber(parser.value(o[Opt::Timeout]), kMinResponseTimeout, kMaxResponseTimeout);
        if (!timeout)
            return usage(QCoreApplication::translate("luxctl", "--timeout：应为 %1 到 %2 ms，不是“%3”").arg(kMinResponseTimeout).arg(kMaxResponseTimeout).arg(parser.value(o[Opt::Timeout])));
        run.timeoutMs = int(*timeout);
    }
    if (parser.isSet(o[Opt::Rts])) {
        run.rts = parseRts(parser.value(o[Opt::Rts]));
        if (!run.rts || *run.rts == DirectionControl::Rts::Driver)
            return usage(QCoreApplication::translate("luxctl", "--rts：应为 toggle、on 或 off，不是“%1”").arg(parser.value(o[Opt::Rts])));
    }
    if (parser.isSet(o[Opt::Dtr])) {
        run.dtr = parseDtr(parser.value(o[Opt::Dtr]));
        if (!run.dtr || *run.dtr == DirectionControl::Dtr::Driver)
            return usage(QCoreApplication::translate("luxctl", "--dtr：应为 on 或 off，不是“%1”").arg(parser.value(o[Opt::Dtr])));
    }
    // A gateway's serial side is the gateway's: nothing here could drive its RTS or DTR.
    if ((run.rts || run.dtr) && (run.connection == Connection::RtuTcp || run.connection == Connection::ModbusTcp))
        return usage(QCoreApplication::translate("luxctl", "--rts 和 --dtr 只用于串口，不用于 --rtu-tcp 或 --modbus-tcp"));
    run.json = parser.isSet(o[Opt::Json]);
    run.settingsDir = parser.value(o[Opt::SettingsDir]);

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usage(QCoreApplication::translate("luxctl", "缺少命令（luxctl --help 列出所有命令）"));
    const QString &name = words.first();
    const QStringList args = words.mid(1);
    const auto extra = [&](qsizetype allowed) { return args.size() > allowed; };

    // Which of the command options each command takes.
    QList<Opt> takes;
    if (name == QLatin1String("read")) {
        run.command = Command::Read;
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "read 不接受参数"));
    } else if (name == QLatin1String("watch")) {
        run.command = Command::Watch;
        takes = { Opt::Interval, Opt::Count, Opt::Csv };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "watch 只接受选项"));
        if (!parser.isSet(o[Opt::Interval]))
            return usage(QCoreApplication::translate("luxctl", "watch 需要 --interval MS"));
    } else if (name == QLatin1String("listen")) {
        run.command = Command::Listen;
        takes = { Opt::Count };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "listen 只接受选项"));
    } else if (name == QLatin1String("param")) {
        const QString verb = args.value(0);
        const auto rowOf = [](const QString &parameter) {
            for (std::size_t row = 0; row < kParameterNames.size(); ++row)
                if (parameter == QLatin1String(kParameterNames[row]))
                    return int(row);
            return -1;
        };
        if (verb == QLatin1String("get")) {
            run.command = Command::ParamGet;
            if (extra(2))
                return usage(QCoreApplication::translate("luxctl", "param get 只接受一个名称"));
            const QString parameter = args.value(1, QStringLiteral("all"));
            run.parameterRow = parameter == QLatin1String("all") ? -1 : rowOf(parameter);
            if (run.parameterRow < 0 && parameter != QLatin1String("all"))
                return usage(QCoreApplication::translate("luxctl", "param get：应为 scale、mode、interval、offset 或 all，不是“%1”").arg(parameter));
        } else if (verb == QLatin1String("set")) {
            run.command = Command::ParamSet;
            if (args.size() != 3)
                return usage(QCoreApplication::translate("luxctl", "应为 param set NAME VALUE"));
            run.parameterRow = rowOf(args[1]);
            if (run.parameterRow < 0)
                return usage(QCoreApplication::translate("luxctl", "param set：应为 scale、mode、interval 或 offset，不是“%1”").arg(args[1]));
            run.value = args[2];
        } else {
            return usage(QCoreApplication::translate("luxctl", "应为 param get 或 param set"));
        }
    } else if (name == QLatin1String("address")) {
        const QString verb = args.value(0);
        if (verb == QLatin1String("get") && args.size() == 1) {
            run.command = Command::AddressGet;
        } else if (verb == QLatin1String("set") && args.size() == 2) {
            run.command = Command::AddressSet;
            const auto address = wholeNumber(args[1], kSweepFirstAddress, kSweepLastAddress);
            if (!address)
                return usage(QCoreApplication::translate("luxctl", "address set：新地址应为 %1 到 %2，不是“%3”").arg(kSweepFirstAddress).arg(kSweepLastAddress).arg(args[1]));
            run.newAddress = int(*address);
            takes = { Opt::Force };
        } else {
            return usage(QCoreApplication::translate("luxctl", "应为 address get 或 address set NEW"));
        }
    } else if (name == QLatin1String("profile")) {
        const QString verb = args.value(0);
        if (verb == QLatin1String("read") && args.size() == 1) {
            run.command = Command::ProfileRead;
            takes = { Opt::Save };
            run.profileFile = parser.value(o[Opt::Save]);
            if (parser.isSet(o[Opt::Save]) && run.profileFile.isEmpty())
                return usage(QCoreApplication::translate("luxctl", "--save：应为一个文件"));
        } else if ((verb == QLatin1String("diff") || verb == QLatin1String("apply")) && args.size() == 2) {
            run.command = verb == QLatin1String("diff") ? Command::ProfileDiff : Command::ProfileApply;
            run.profileFile = args[1];
        } else {
            return usage(QCoreApplication::translate("luxctl", "应为 profile read [--save FILE]、profile diff FILE 或 profile apply FILE"));
        }
        if (run.station == 0)
            return usage(QCoreApplication::translate("luxctl", "profile：站号 0 是广播，没有传感器应答"));
    } else if (name == QLatin1String("commission")) {
        run.command = Command::Commission;
        takes = { Opt::First, Opt::Profile, Opt::Record, Opt::CheckBus, Opt::Note, Opt::Count };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "commission 只接受选项"));
        const auto first = wholeNumber(parser.value(o[Opt::First]), kSweepFirstAddress, kSweepLastAddress);
        if (!first)
            return usage(QCoreApplication::translate("luxctl", "commission 需要 --first N，即分配的第一个地址（%1 到 %2）").arg(kSweepFirstAddress).arg(kSweepLastAddress));
        run.firstAddress = int(*first);
        run.profileFile = parser.value(o[Opt::Profile]);
        run.recordFile = parser.value(o[Opt::Record]);
        run.checkBus = parser.isSet(o[Opt::CheckBus]);
        run.note = parser.value(o[Opt::Note]);
    } else if (name == QLatin1String("scan")) {
        run.command = Command::Scan;
        takes = { Opt::Sweep };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "scan 只接受选项"));
    } else if (name == QLatin1String("bus")) {
        run.command = Command::Bus;
        takes = { Opt::Stations, Opt::Interval, Opt::Count, Opt::Csv };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "bus 只接受选项"));
        if (parser.isSet(o[Opt::Check])) {
            takes = { Opt::Stations, Opt::Check };
            run.profileFile = parser.value(o[Opt::Check]);
            if (!parser.isSet(o[Opt::Stations]))
                return usage(QCoreApplication::translate("luxctl", "bus --check 需要 --stations LIST"));
        } else if (!parser.isSet(o[Opt::Stations]) || !parser.isSet(o[Opt::Interval])) {
            return usage(QCoreApplication::translate("luxctl", "bus 需要 --stations LIST 和 --interval MS"));
        }
    } else if (name == QLatin1String("publish")) {
        run.command = Command::Publish;
        takes = { Opt::Mqtt, Opt::Stations, Opt::Interval, Opt::Count, Opt::HaDiscovery, Opt::MqttCa, Opt::MqttCert, Opt::MqttKey,
                  Opt::MqttUser, Opt::MqttPasswordFile, Opt::MqttInsecure, Opt::RetainState, Opt::OfflineAfter, Opt::ExpireAfter,
                  Opt::DiscoveryPrefix, Opt::GiveUp, Opt::MqttKeepAlive };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "publish 只接受选项"));
        if (!parser.isSet(o[Opt::Mqtt]))
            return usage(QCoreApplication::translate("luxctl", "publish 需要 --mqtt mqtt://HOST[:PORT]"));
        run.mqttUrl = parser.value(o[Opt::Mqtt]);
    } else {
        return usage(QCoreApplication::translate("luxctl", "未知命令“%1”（luxctl --help 列出所有命令）").arg(name));
    }

    for (const OptionRow &row : kOptionRows) {
        if (row.commandOnly && parser.isSet(o[row.id]) && !takes.contains(row.id))
            return usage(QCoreApplication::translate("luxctl", "%1 不接受 --%2").arg(name, QLatin1String(row.name)));
    }
    if (parser.isSet(o[Opt::Interval])) {
        const auto interval = wholeNumber(parser.value(o[Opt::Interval]), kMinInterval, kMaxInterval);
        if (!interval)
            return usage(QCoreApplication::translate("luxctl", "--interval：应为 %1 到 %2 ms，不是“%3”").arg(kMinInterval).arg(kMaxInterval).arg(parser.value(o[Opt::Interval])));
        run.intervalMs = int(*interval);
    }
    if (parser.isSet(o[Opt::Count])) {
        const auto count = wholeNumber(parser.value(o[Opt::Count]), 1, std::numeric_limits<qint64>::max());
        if (!count)
            return usage(QCoreApplication::translate("luxctl", "--count：应为 1 或更大，不是“%1”").arg(parser.value(o[Opt::Count])));
        run.count = *count;
    }
    run.csv = parser.value(o[Opt::Csv]);
    if (parser.isSet(o[Opt::Csv]) && run.csv.isEmpty())
        return usage(QCoreApplication::translate("luxctl", "--csv：一个文件，或 - 表示标准输出"));
    if (run.csv == QLatin1String("-") && run.json)
        return usage(QCoreApplication::translate("luxctl", "--csv - 和 --json 都写到标准输出；请选其一"));
    run.sweep = parser.isSet(o[Opt::Sweep]);
    if (parser.isSet(o[Opt::Stations])) {
        run.stations = lux::parseStationList(parser.value(o[Opt::Stations]));
        if (run.stations.isEmpty())
            return usage(QCoreApplication::translate("luxctl", "--stations：应为站号 1-%1，如 1-5,7，不是“%2”").arg(kHighestStation).arg(parser.value(o[Opt::Stations])));
    } else if (run.command == Command::Publish) {
        if (run.station == 0)
            return usage(QCoreApplication::translate("luxctl", "publish：站号 0 是广播，没有传感器应答；请用 --station 或 --stations"));
        run.stations = { run.station };
    }
    run.haDiscovery = parser.isSet(o[Opt::HaDiscovery]);
    run.verbose = parser.isSet(o[Opt::Verbose]);
    if (run.command == Command::Publish && !publishSecurity(parser, o, run, &parsed.error))
        return usage(parsed.error);
    // Station 0 is the broadcast: every sensor applies a write and none answers, so a read there
    // is refused before anything is sent.
    const bool reads = run.command == Command::Read || run.command == Command::Watch || run.command == Command::ParamGet
        || run.command == Command::ProfileRead || run.command == Command::ProfileDiff || run.command == Command::ProfileApply;
    if (run.station == 0 && reads)
        return usage(QCoreApplication::translate("luxctl", "%1：站号 0 是广播地址，没有传感器应答；什么也没发送（--station 1-%2）")
                         .arg(name).arg(kHighestStation));
    if (run.station == 0 && run.command == Command::AddressSet && !parser.isSet(o[Opt::Force]))
        return usage(QCoreApplication::translate("luxctl", "address set：--station 0 会把总线上每个传感器的地址都设为 %1；什么也没发送（确要如此请加 --force）")
                         .arg(run.newAddress));
    parsed.action = ParsedCommandLine::Action::Run;
    return parsed;
}

} // namespace lux::ctl
