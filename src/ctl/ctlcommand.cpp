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

struct Options
{
    QCommandLineOption port{ QStringLiteral("port"), QCoreApplication::translate("luxctl", "按窗口的端口规则找 COMn（设置目录中的 COMn 链接或已分配的适配器）。"), QStringLiteral("COMn") };
    QCommandLineOption device{ QStringLiteral("device"), QCoreApplication::translate("luxctl", "直接打开的串口设备。"), QStringLiteral("PATH") };
    QCommandLineOption rtuTcp{ QStringLiteral("rtu-tcp"), QCoreApplication::translate("luxctl", "经 TCP 传送 RTU 帧（透明串口服务器）。"), QStringLiteral("HOST:PORT") };
    QCommandLineOption modbusTcp{ QStringLiteral("modbus-tcp"), QCoreApplication::translate("luxctl", "Modbus TCP；单元标识即站号。"), QStringLiteral("HOST:PORT") };
    QCommandLineOption baud{ QStringLiteral("baud"), QCoreApplication::translate("luxctl", "波特率（默认：comm.set 中的，否则 9600）。"), QStringLiteral("RATE") };
    QCommandLineOption station{ QStringLiteral("station"), QCoreApplication::translate("luxctl", "站号，0-247（默认 1；0 为广播）。"), QStringLiteral("N") };
    QCommandLineOption timeout{ QStringLiteral("timeout"), QCoreApplication::translate("luxctl", "应答超时，单位 ms，100-60000（默认：luxtool.ini 中的，否则 1000）。"), QStringLiteral("MS") };
    QCommandLineOption rts{ QStringLiteral("rts"), QCoreApplication::translate("luxctl", "串口的 RTS：toggle（发送时有效，用于 RS-485 收发切换）、on 或 off（默认：luxtool.ini 中的，否则由驱动决定）。"), QStringLiteral("toggle|on|off") };
    QCommandLineOption dtr{ QStringLiteral("dtr"), QCoreApplication::translate("luxctl", "串口的 DTR：on 或 off（默认：luxtool.ini 中的，否则由驱动决定）。"), QStringLiteral("on|off") };
    QCommandLineOption json{ QStringLiteral("json"), QCoreApplication::translate("luxctl", "每次交换输出一行 JSON 对象。") };
    QCommandLineOption settingsDir{ QStringLiteral("settings-dir"), QCoreApplication::translate("luxctl", "comm.set、ports.ini、luxtool.ini 和 COMn 链接所在的目录（默认：luxtool 的）。"), QStringLiteral("DIR") };
    QCommandLineOption interval{ QStringLiteral("interval"), QCoreApplication::translate("luxctl", "watch、bus、publish：从一次请求（一轮）到下一次的 ms 数，50-60000。"), QStringLiteral("MS") };
    QCommandLineOption count{ QStringLiteral("count"), QCoreApplication::translate("luxctl", "watch、listen、bus、publish：N 个读数后停止（默认：直到 Ctrl-C）。"), QStringLiteral("N") };
    QCommandLineOption csv{ QStringLiteral("csv"), QCoreApplication::translate("luxctl", "watch、bus：读数以 CSV 写入 FILE（追加）或 -（标准输出）。"), QStringLiteral("FILE") };
    QCommandLineOption sweep{ QStringLiteral("sweep"), QCoreApplication::translate("luxctl", "scan：在每个端口和波特率上还逐一询问地址 1-35。") };
    QCommandLineOption stations{ QStringLiteral("stations"), QCoreApplication::translate("luxctl", "bus、publish：站号，如 1-5,7。"), QStringLiteral("LIST") };
    QCommandLineOption mqtt{ QStringLiteral("mqtt"), QCoreApplication::translate("luxctl", "publish：MQTT 代理，mqtt://HOST[:PORT][/PREFIX]。"), QStringLiteral("URL") };
    QCommandLineOption verbose{ QStringLiteral("verbose"), QCoreApplication::translate("luxctl", "在标准错误输出中说明每次交换的判定及原因，以及每次重新连接。") };
    QCommandLineOption force{ QStringLiteral("force"), QCoreApplication::translate("luxctl", "address set：允许 --station 0，即把总线上每个传感器都设为新地址。") };
    QCommandLineOption save{ QStringLiteral("save"), QCoreApplication::translate("luxctl", "profile read：把读到的值保存为配置文件（.luxprofile）。"), QStringLiteral("FILE") };
    QCommandLineOption first{ QStringLiteral("first"), QCoreApplication::translate("luxctl", "commission：第一个传感器得到的地址，1-35。"), QStringLiteral("N") };
    QCommandLineOption profile{ QStringLiteral("profile"), QCoreApplication::translate("luxctl", "commission：应用到每个传感器的配置文件。"), QStringLiteral("FILE") };
    QCommandLineOption record{ QStringLiteral("record"), QCoreApplication::translate("luxctl", "commission：调试记录，每个传感器一行 CSV（追加）。"), QStringLiteral("FILE") };
    QCommandLineOption checkBus{ QStringLiteral("check-bus"), QCoreApplication::translate("luxctl", "commission：跳过线上已有其他传感器应答的地址。") };
    QCommandLineOption note{ QStringLiteral("note"), QCoreApplication::translate("luxctl", "commission：写入记录每一行的操作员备注。"), QStringLiteral("TEXT") };
    QCommandLineOption check{ QStringLiteral("check"), QCoreApplication::translate("luxctl", "bus：把每个站与此配置文件比较，而不是轮询。"), QStringLiteral("FILE") };
    QCommandLineOption haDiscovery{ QStringLiteral("ha-discovery"), QCoreApplication::translate("luxctl", "publish：为每个站的三个传感器发送 Home Assistant MQTT 发现配置。") };
    QCommandLineOption mqttCa{ QStringLiteral("mqtt-ca"), QCoreApplication::translate("luxctl", "publish，mqtts://：签发代理证书的证书颁发机构（默认：系统的）。"), QStringLiteral("FILE") };
    QCommandLineOption mqttCert{ QStringLiteral("mqtt-cert"), QCoreApplication::translate("luxctl", "publish，mqtts://：客户端证书（PEM），与 --mqtt-key 一起使用。"), QStringLiteral("FILE") };
    QCommandLineOption mqttKey{ QStringLiteral("mqtt-key"), QCoreApplication::translate("luxctl", "publish，mqtts://：客户端证书的私钥（PEM，未加密）。"), QStringLiteral("FILE") };
    QCommandLineOption mqttUser{ QStringLiteral("mqtt-user"), QCoreApplication::translate("luxctl", "publish：代理认可的用户名。"), QStringLiteral("NAME") };
    QCommandLineOption mqttPasswordFile{ QStringLiteral("mqtt-password-file"), QCoreApplication::translate("luxctl", "publish：密码，取文件的第一行（否则取 LUXCTL_MQTT_PASSWORD；不接受命令行参数）。"), QStringLiteral("FILE") };
    QCommandLineOption mqttInsecure{ QStringLiteral("mqtt-insecure"), QCoreApplication::translate("luxctl", "publish，mqtts://：接受签发给其他主机名的代理证书。") };
    QCommandLineOption retainState{ QStringLiteral("retain-state"), QCoreApplication::translate("luxctl", "publish：代理保留每个站的最后一个读数（retained）。") };
    QCommandLineOption offlineAfter{ QStringLiteral("offline-after"), QCoreApplication::translate("luxctl", "publish：一个站连续 N 次失败后为离线，1-1000（默认 3）。"), QStringLiteral("N") };
    QCommandLineOption expireAfter{ QStringLiteral("expire-after"), QCoreApplication::translate("luxctl", "publish --ha-discovery：S 秒内没有新值时 Home Assistant 忘掉该值。"), QStringLiteral("S") };
    QCommandLineOption discoveryPrefix{ QStringLiteral("discovery-prefix"), QCoreApplication::translate("luxctl", "publish --ha-discovery：Home Assistant 的发现前缀（默认 homeassistant）。"), QStringLiteral("PREFIX") };
    QCommandLineOption mqttKeepAlive{ QStringLiteral("mqtt-keepalive"), QCoreApplication::translate("luxctl", "publish：代理 S 秒没有消息时发 ping，再过约 S 秒仍无应答视为断开，5-3600（默认 60）。"), QStringLiteral("S") };
    QCommandLineOption giveUp{ QStringLiteral("give-up"), QCoreApplication::translate("luxctl", "publish：与 --count 一起使用时，连不上代理 S 秒后结束（退出 1）（默认 30）。"), QStringLiteral("S") };
    QCommandLineOption config{ QStringLiteral("config"), QCoreApplication::translate("luxctl", "从 INI 文件读取选项，每个选项一行 \"name = value\"（开关写 true）；命令行上给出的优先。"), QStringLiteral("FILE") };
};

// Options a --config file may hold: every option but --config and the password itself.
bool takesValue(const Options &o, const QString &name, bool *known)
{
    for (const QCommandLineOption *option : { &o.port, &o.device, &o.rtuTcp, &o.modbusTcp, &o.baud, &o.station, &o.timeout,
                                              &o.rts, &o.dtr, &o.settingsDir, &o.interval, &o.count, &o.csv, &o.stations, &o.save, &o.mqtt, &o.mqttCa,
                                              &o.mqttCert, &o.mqttKey, &o.mqttUser, &o.mqttPasswordFile, &o.offlineAfter,
                                              &o.expireAfter, &o.discoveryPrefix, &o.giveUp, &o.mqttKeepAlive }) {
        if (option->names().first() == name) {
            *known = true;
            return true;
        }
    }
    for (const QCommandLineOption *option : { &o.json, &o.sweep, &o.haDiscovery, &o.mqttInsecure, &o.retainState, &o.verbose }) {
        if (option->names().first() == name) {
            *known = true;
            return false;
        }
    }
    *known = false;
    return false;
}

// The options of a --config file as command-line arguments, or what is wrong with the file.
std::optional<QStringList> configArguments(const Options &o, const QString &path, QString *error)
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
        const bool valued = takesValue(o, key, &known);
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
    run.mqttCa = parser.value(o.mqttCa);
    run.mqttCert = parser.value(o.mqttCert);
    run.mqttKey = parser.value(o.mqttKey);
    run.mqttUser = parser.value(o.mqttUser);
    run.mqttPasswordFile = parser.value(o.mqttPasswordFile);
    run.mqttInsecure = parser.isSet(o.mqttInsecure);
    run.retainState = parser.isSet(o.retainState);
    if (!tls && (parser.isSet(o.mqttCa) || parser.isSet(o.mqttCert) || parser.isSet(o.mqttKey) || run.mqttInsecure))
        return fail(QCoreApplication::translate("luxctl", "--mqtt-ca、--mqtt-cert、--mqtt-key 和 --mqtt-insecure 只用于 mqtts:// 代理"));
    if (run.mqttCert.isEmpty() != run.mqttKey.isEmpty())
        return fail(QCoreApplication::translate("luxctl", "--mqtt-cert 和 --mqtt-key 须一起给出"));
    if (parser.isSet(o.mqttPasswordFile) && run.mqttUser.isEmpty())
        return fail(QCoreApplication::translate("luxctl", "--mqtt-password-file 需要 --mqtt-user"));
    if (parser.isSet(o.offlineAfter)) {
        const auto n = wholeNumber(parser.value(o.offlineAfter), 1, 1000);
        if (!n)
            return fail(QCoreApplication::translate("luxctl", "--offline-after：应为 1 到 1000 次失败，不是“%1”").arg(parser.value(o.offlineAfter)));
        run.offlineAfter = int(*n);
    }
    if (parser.isSet(o.expireAfter)) {
        const auto s = wholeNumber(parser.value(o.expireAfter), 1, 86400 * 7);
        if (!s)
            return fail(QCoreApplication::translate("luxctl", "--expire-after：应为 1 到 604800 秒，不是“%1”").arg(parser.value(o.expireAfter)));
        if (!run.haDiscovery)
            return fail(QCoreApplication::translate("luxctl", "--expire-after 须与 --ha-discovery 一起使用"));
        run.expireAfterSeconds = int(*s);
    }
    if (parser.isSet(o.discoveryPrefix)) {
        static const QRegularExpression topicLevels(QStringLiteral("^[^+#/][^+#]*[^+#/]$|^[^+#/]$"));
        run.discoveryPrefix = parser.value(o.discoveryPrefix);
        if (!topicLevels.match(run.discoveryPrefix).hasMatch())
            return fail(QCoreApplication::translate("luxctl", "--discovery-prefix：应为不含 + 或 #、两端不是 / 的主题，不是“%1”").arg(run.discoveryPrefix));
        if (!run.haDiscovery)
            return fail(QCoreApplication::translate("luxctl", "--discovery-prefix 须与 --ha-discovery 一起使用"));
    }
    if (parser.isSet(o.mqttKeepAlive)) {
        // libmosquitto refuses a keep-alive under 5 s.
        const auto s = wholeNumber(parser.value(o.mqttKeepAlive), 5, 3600);
        if (!s)
            return fail(QStringLiteral("--mqtt-keepalive: 5 to 3600 s, not \"%1\"").arg(parser.value(o.mqttKeepAlive)));
        run.mqttKeepAliveSeconds = int(*s);
    }
    if (parser.isSet(o.giveUp)) {
        const auto s = wholeNumber(parser.value(o.giveUp), 1, 86400);
        if (!s)
            return fail(QCoreApplication::translate("luxctl", "--give-up：应为 1 到 86400 秒，不是“%1”").arg(parser.value(o.giveUp)));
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
    parser.addOptions({ o.port, o.device, o.rtuTcp, o.modbusTcp, o.baud, o.station, o.timeout, o.rts, o.dtr, o.json, o.settingsDir,
                        o.interval, o.count, o.csv, o.sweep, o.stations, o.mqtt, o.haDiscovery, o.force, o.save, o.verbose, o.mqttCa, o.mqttCert,
                        o.mqttKey, o.mqttUser, o.mqttPasswordFile, o.mqttInsecure, o.retainState, o.offlineAfter,
                        o.expireAfter, o.discoveryPrefix, o.giveUp, o.mqttKeepAlive, o.config,
                        o.first, o.profile, o.record, o.checkBus, o.note, o.check });
    parser.addPositionalArgument(QStringLiteral("COMMAND"), QCoreApplication::translate("luxctl", "read, watch, listen, param, address, profile, commission, scan, bus 或 publish。"),
                                 QStringLiteral("COMMAND [ARGS]"));

    const auto usage = [&parsed](const QString &error) {
        parsed.action = ParsedCommandLine::Action::Usage;
        parsed.error = error;
        return parsed;
    };
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(o.config)) {
        if (parser.values(o.config).size() > 1)
            return usage(QCoreApplication::translate("luxctl", "只能有一个 --config"));
        QString error;
        const std::optional<QStringList> fromFile = configArguments(o, parser.value(o.config), &error);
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
    const QList<const QCommandLineOption *> connections{ &o.port, &o.device, &o.rtuTcp, &o.modbusTcp };
    int chosen = 0;
    for (const QCommandLineOption *c : connections)
        chosen += parser.isSet(*c) ? 1 : 0;
    if (chosen > 1)
        return usage(QCoreApplication::translate("luxctl", "--port、--device、--rtu-tcp 和 --modbus-tcp 最多只能用一个"));
    if (parser.isSet(o.port)) {
        static const QRegularExpression comPort(QStringLiteral("^(?:COM)?(\\d{1,3})$"), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = comPort.match(parser.value(o.port));
        const auto number = match.hasMatch() ? wholeNumber(match.captured(1), 1, 255) : std::nullopt;
        if (!number)
            return usage(QCoreApplication::translate("luxctl", "--port：应为 COM1 到 COM255，不是“%1”").arg(parser.value(o.port)));
        run.connection = Connection::Port;
        run.port = int(*number);
    } else if (parser.isSet(o.device)) {
        run.connection = Connection::Device;
        run.target = parser.value(o.device);
        if (run.target.isEmpty())
            return usage(QCoreApplication::translate("luxctl", "--device：应为一个路径"));
    } else if (parser.isSet(o.rtuTcp) || parser.isSet(o.modbusTcp)) {
        const bool rtu = parser.isSet(o.rtuTcp);
        const QString text = parser.value(rtu ? o.rtuTcp : o.modbusTcp);
        if (!parseHostAndPort(text, &run.target, &run.tcpPort))
            return usage(QCoreApplication::translate("luxctl", "--%1：应为 HOST:PORT，不是“%2”").arg(rtu ? QStringLiteral("rtu-tcp") : QStringLiteral("modbus-tcp"), text));
        run.connection = rtu ? Connection::RtuTcp : Connection::ModbusTcp;
    }
    if (parser.isSet(o.baud)) {
        const auto baud = wholeNumber(parser.value(o.baud), 1, kMaxBaud);
        if (!baud)
            return usage(QCoreApplication::translate("luxctl", "--baud：波特率应为 1 到 %1，不是“%2”").arg(kMaxBaud).arg(parser.value(o.baud)));
        run.baud = int(*baud);
    }
    if (parser.isSet(o.station)) {
        const auto station = wholeNumber(parser.value(o.station), 0, kHighestStation);
        if (!station)
            return usage(QCoreApplication::translate("luxctl", "--station：应为 0 到 %1，不是“%2”").arg(kHighestStation).arg(parser.value(o.station)));
        run.station = int(*station);
    }
    if (parser.isSet(o.timeout)) {
        const auto timeout = wholeNumber(parser.value(o.timeout), kMinResponseTimeout, kMaxResponseTimeout);
        if (!timeout)
            return usage(QCoreApplication::translate("luxctl", "--timeout：应为 %1 到 %2 ms，不是“%3”").arg(kMinResponseTimeout).arg(kMaxResponseTimeout).arg(parser.value(o.timeout)));
        run.timeoutMs = int(*timeout);
    }
    if (parser.isSet(o.rts)) {
        run.rts = parseRts(parser.value(o.rts));
        if (!run.rts || *run.rts == DirectionControl::Rts::Driver)
            return usage(QCoreApplication::translate("luxctl", "--rts：应为 toggle、on 或 off，不是“%1”").arg(parser.value(o.rts)));
    }
    if (parser.isSet(o.dtr)) {
        run.dtr = parseDtr(parser.value(o.dtr));
        if (!run.dtr || *run.dtr == DirectionControl::Dtr::Driver)
            return usage(QCoreApplication::translate("luxctl", "--dtr：应为 on 或 off，不是“%1”").arg(parser.value(o.dtr)));
    }
    // A gateway's serial side is the gateway's: nothing here could drive its RTS or DTR.
    if ((run.rts || run.dtr) && (run.connection == Connection::RtuTcp || run.connection == Connection::ModbusTcp))
        return usage(QCoreApplication::translate("luxctl", "--rts 和 --dtr 只用于串口，不用于 --rtu-tcp 或 --modbus-tcp"));
    run.json = parser.isSet(o.json);
    run.settingsDir = parser.value(o.settingsDir);

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usage(QCoreApplication::translate("luxctl", "缺少命令（luxctl --help 列出所有命令）"));
    const QString &name = words.first();
    const QStringList args = words.mid(1);
    const auto extra = [&](qsizetype allowed) { return args.size() > allowed; };

    // Which of the command options each command takes.
    QList<const QCommandLineOption *> takes;
    if (name == QLatin1String("read")) {
        run.command = Command::Read;
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "read 不接受参数"));
    } else if (name == QLatin1String("watch")) {
        run.command = Command::Watch;
        takes = { &o.interval, &o.count, &o.csv };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "watch 只接受选项"));
        if (!parser.isSet(o.interval))
            return usage(QCoreApplication::translate("luxctl", "watch 需要 --interval MS"));
    } else if (name == QLatin1String("listen")) {
        run.command = Command::Listen;
        takes = { &o.count };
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
            takes = { &o.force };
        } else {
            return usage(QCoreApplication::translate("luxctl", "应为 address get 或 address set NEW"));
        }
    } else if (name == QLatin1String("profile")) {
        const QString verb = args.value(0);
        if (verb == QLatin1String("read") && args.size() == 1) {
            run.command = Command::ProfileRead;
            takes = { &o.save };
            run.profileFile = parser.value(o.save);
            if (parser.isSet(o.save) && run.profileFile.isEmpty())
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
        takes = { &o.first, &o.profile, &o.record, &o.checkBus, &o.note, &o.count };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "commission 只接受选项"));
        const auto first = wholeNumber(parser.value(o.first), kSweepFirstAddress, kSweepLastAddress);
        if (!first)
            return usage(QCoreApplication::translate("luxctl", "commission 需要 --first N，即分配的第一个地址（%1 到 %2）").arg(kSweepFirstAddress).arg(kSweepLastAddress));
        run.firstAddress = int(*first);
        run.profileFile = parser.value(o.profile);
        run.recordFile = parser.value(o.record);
        run.checkBus = parser.isSet(o.checkBus);
        run.note = parser.value(o.note);
    } else if (name == QLatin1String("scan")) {
        run.command = Command::Scan;
        takes = { &o.sweep };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "scan 只接受选项"));
    } else if (name == QLatin1String("bus")) {
        run.command = Command::Bus;
        takes = { &o.stations, &o.interval, &o.count, &o.csv };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "bus 只接受选项"));
        if (parser.isSet(o.check)) {
            takes = { &o.stations, &o.check };
            run.profileFile = parser.value(o.check);
            if (!parser.isSet(o.stations))
                return usage(QCoreApplication::translate("luxctl", "bus --check 需要 --stations LIST"));
        } else if (!parser.isSet(o.stations) || !parser.isSet(o.interval)) {
            return usage(QCoreApplication::translate("luxctl", "bus 需要 --stations LIST 和 --interval MS"));
        }
    } else if (name == QLatin1String("publish")) {
        run.command = Command::Publish;
        takes = { &o.mqtt, &o.stations, &o.interval, &o.count, &o.haDiscovery, &o.mqttCa, &o.mqttCert, &o.mqttKey,
                  &o.mqttUser, &o.mqttPasswordFile, &o.mqttInsecure, &o.retainState, &o.offlineAfter, &o.expireAfter,
                  &o.discoveryPrefix, &o.giveUp, &o.mqttKeepAlive };
        if (extra(0))
            return usage(QCoreApplication::translate("luxctl", "publish 只接受选项"));
        if (!parser.isSet(o.mqtt))
            return usage(QCoreApplication::translate("luxctl", "publish 需要 --mqtt mqtt://HOST[:PORT]"));
        run.mqttUrl = parser.value(o.mqtt);
    } else {
        return usage(QCoreApplication::translate("luxctl", "未知命令“%1”（luxctl --help 列出所有命令）").arg(name));
    }

    for (const QCommandLineOption *option : { &o.interval, &o.count, &o.csv, &o.sweep, &o.stations, &o.mqtt, &o.haDiscovery, &o.force, &o.save,
                                              &o.mqttCa, &o.mqttCert, &o.mqttKey, &o.mqttUser, &o.mqttPasswordFile,
                                              &o.mqttInsecure, &o.retainState, &o.offlineAfter, &o.expireAfter,
                                              &o.discoveryPrefix, &o.giveUp, &o.mqttKeepAlive,
                                              &o.first, &o.profile, &o.record, &o.checkBus, &o.note, &o.check }) {
        if (parser.isSet(*option) && !takes.contains(option))
            return usage(QCoreApplication::translate("luxctl", "%1 不接受 --%2").arg(name, option->names().first()));
    }
    if (parser.isSet(o.interval)) {
        const auto interval = wholeNumber(parser.value(o.interval), kMinInterval, kMaxInterval);
        if (!interval)
            return usage(QCoreApplication::translate("luxctl", "--interval：应为 %1 到 %2 ms，不是“%3”").arg(kMinInterval).arg(kMaxInterval).arg(parser.value(o.interval)));
        run.intervalMs = int(*interval);
    }
    if (parser.isSet(o.count)) {
        const auto count = wholeNumber(parser.value(o.count), 1, std::numeric_limits<qint64>::max());
        if (!count)
            return usage(QCoreApplication::translate("luxctl", "--count：应为 1 或更大，不是“%1”").arg(parser.value(o.count)));
        run.count = *count;
    }
    run.csv = parser.value(o.csv);
    if (parser.isSet(o.csv) && run.csv.isEmpty())
        return usage(QCoreApplication::translate("luxctl", "--csv：一个文件，或 - 表示标准输出"));
    if (run.csv == QLatin1String("-") && run.json)
        return usage(QCoreApplication::translate("luxctl", "--csv - 和 --json 都写到标准输出；请选其一"));
    run.sweep = parser.isSet(o.sweep);
    if (parser.isSet(o.stations)) {
        run.stations = lux::parseStationList(parser.value(o.stations));
        if (run.stations.isEmpty())
            return usage(QCoreApplication::translate("luxctl", "--stations：应为站号 1-%1，如 1-5,7，不是“%2”").arg(kHighestStation).arg(parser.value(o.stations)));
    } else if (run.command == Command::Publish) {
        if (run.station == 0)
            return usage(QCoreApplication::translate("luxctl", "publish：站号 0 是广播，没有传感器应答；请用 --station 或 --stations"));
        run.stations = { run.station };
    }
    run.haDiscovery = parser.isSet(o.haDiscovery);
    run.verbose = parser.isSet(o.verbose);
    if (run.command == Command::Publish && !publishSecurity(parser, o, run, &parsed.error))
        return usage(parsed.error);
    // Station 0 is the broadcast: every sensor applies a write and none answers, so a read there
    // is refused before anything is sent.
    const bool reads = run.command == Command::Read || run.command == Command::Watch || run.command == Command::ParamGet
        || run.command == Command::ProfileRead || run.command == Command::ProfileDiff || run.command == Command::ProfileApply;
    if (run.station == 0 && reads)
        return usage(QCoreApplication::translate("luxctl", "%1：站号 0 是广播地址，没有传感器应答；什么也没发送（--station 1-%2）")
                         .arg(name).arg(kHighestStation));
    if (run.station == 0 && run.command == Command::AddressSet && !parser.isSet(o.force))
        return usage(QCoreApplication::translate("luxctl", "address set：--station 0 会把总线上每个传感器的地址都设为 %1；什么也没发送（确要如此请加 --force）")
                         .arg(run.newAddress));
    parsed.action = ParsedCommandLine::Action::Run;
    return parsed;
}

} // namespace lux::ctl
