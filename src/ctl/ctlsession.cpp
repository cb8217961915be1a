#include "ctlsession.h"

#include "ctlprofile.h"
#include "mqttpublisher.h"

#include "link/replies.h"
#include "link/requests.h"
#include "master/modbusmaster.h"
#include "poll/commissioner.h"
#include "poll/parametersteps.h"
#include "records/commissioningrecord.h"
#include "records/csvrecorder.h"
#include "records/reading.h"
#include "serial/portnames.h"
#include "serial/reachableports.h"
#include "serial/serialdevices.h"
#include "poll/sensorscanner.h"
#include "serial/commcontrol.h"
#include "serial/filenamebytes.h"
#include "serial/settingsfile.h"
#include "serial/settingsfiles.h"
#include "serial/tcptransport.h"
#include "serial/toolsettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTime>
#include <QTimer>

#include <cstdio>

namespace lux::ctl {
namespace {

constexpr int kDefaultRate = 9600;
constexpr quint8 kReadHoldingRegisters = 0x03;
// Parameter rows are read at registers 4 to 7 (the window's start register 0 plus row plus 4).
constexpr quint8 kFirstParameterReadRegister = 4;
constexpr int kReconnectMs = 1000;

void writeOut(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeError(const QString &line)
{
    const QByteArray bytes = (QStringLiteral("luxctl: ") + line + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

constexpr int kDefaultGiveUpSeconds = 30;
// How long a stop waits for the exchange on the line before it ends without it.
constexpr int kStopGraceMs = 300;

// A station's node id in discovery topics and unique ids: the site prefix's levels joined by "_".
QString nodeId(const BrokerAddress &broker, int station)
{
    return QStringLiteral("%1_%2").arg(QString(broker.prefix).replace(QLatin1Char('/'), QLatin1Char('_'))).arg(station);
}

struct Quantity
{
    const char *key;
    const char *name;
    const char *deviceClass;
    const char *unit;
};
constexpr Quantity kQuantities[] = {
    { "lux", "Illuminance", "illuminance", "lx" },
    { "temperature", "Temperature", "temperature", "\u00B0C" },
    { "humidity", "Humidity", "humidity", "%" },
};

// The password from its file's first line, else from LUXCTL_MQTT_PASSWORD; never printed.
std::optional<QByteArray> readPassword(const Invocation &run, QString *error)
{
    if (run.mqttPasswordFile.isEmpty()) {
        if (run.mqttUser.isEmpty() || !qEnvironmentVariableIsSet("LUXCTL_MQTT_PASSWORD"))
            return QByteArray();
        return qgetenv("LUXCTL_MQTT_PASSWORD");
    }
    const QString shown = displayFileName(run.mqttPasswordFile);
    const SettingsFileRead file = readNamedFile(run.mqttPasswordFile, kNamedFileLimit);
    if (file.state != SettingsFileRead::State::Read) {
        *error = QCoreApplication::translate("luxctl", "--mqtt-password-file %1：%2").arg(shown, file.problem);
        return std::nullopt;
    }
    QByteArray line = file.content.left(file.content.indexOf('\n'));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        *error = QCoreApplication::translate("luxctl", "--mqtt-password-file %1：第一行是空的").arg(shown);
        return std::nullopt;
    }
    return line;
}

// Where a sensor answered, and what it read.
QString scanHumanLine(const ScanHit &hit)
{
    QString line = QStringLiteral("%1  %2  %3  address %4").arg(portName(hit.port.number), hit.port.device).arg(hit.rate).arg(hit.address);
    if (hit.reading)
        line += QString::fromUtf8("  %1 lx  %2 \u00B0C  %3 %RH").arg((*hit.reading)[0], (*hit.reading)[1], (*hit.reading)[2]);
    return line;
}

QByteArray scanJsonLine(const ScanHit &hit)
{
    return scanJson(portName(hit.port.number), hit.port.device, hit.rate, hit.address, hit.reading ? &*hit.reading : nullptr);
}

} // namespace

Session::Session(const Invocation &run, const QString &settingsDir, QObject *parent)
    : QObject(parent), m_run(run), m_dir(settingsDir)
{
}

Session::~Session() = default;

void Session::fail(const QString &reason)
{
    writeError(reason);
    end(1);
}

void Session::end(int status)
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_tick)
        m_tick->stop();
    if (m_giveUp)
        m_giveUp->stop();
    if (m_recorder && m_recorder->isRecording())
        m_recorder->stop();
    // Delivered after start() or stop() has returned to the event loop.
    QMetaObject::invokeMethod(this, [this, status] { emit finished(worseStatus(m_status, status)); }, Qt::QueuedConnection);
}

void Session::makeMaster()
{
    m_master = std::make_unique<ModbusMaster>(*m_transport);
    m_master->setResponseTimeout(m_run.timeoutMs.value_or(readResponseTimeout(m_dir, ModbusMaster::kDefaultResponseTimeout)));
    connect(m_master.get(), &ModbusMaster::exchangeEnded, this, &Session::onEnded);
    // A flood is said once a second, never printed.
    connect(m_master.get(), &ModbusMaster::bytesDropped, this, [](qint64 bytes) {
        writeError(QCoreApplication::translate("luxctl", "网关发送了 %1 字节未请求的数据，已丢弃").arg(bytes));
    });
    // A run that goes on by itself rides out an adapter pulled for a moment or a gateway restarted.
    if (runsOn()) {
        m_master->setReconnectInterval(kReconnectMs);
        connect(m_master.get(), &ModbusMaster::lineLost, this, [this] {
            writeError(QCoreApplication::translate("luxctl", "%1，正在重试…").arg(m_lostReason.isEmpty() ? QCoreApplication::translate("luxctl", "串口已断开") : m_lostReason));
        });
        connect(m_master.get(), &ModbusMaster::lineRestored, this, [] {
            writeError(QCoreApplication::translate("luxctl", "已重新连接 %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
        });
    }
}

bool Session::runsOn() const
{
    return m_run.command == Command::Watch || m_run.command == Command::Listen
        || (m_run.command == Command::Bus && m_run.profileFile.isEmpty()) || m_run.command == Command::Publish
        || m_run.command == Command::Commission;
}

bool Session::openConnection()
{
    const std::optional<PortSettings> saved = readPortSettings(m_dir);
    auto port = std::make_unique<CommControl>(m_dir);
    if (m_run.connection == Connection::Device)
        port->setDevicePath(m_run.target);
    else
        port->setCommPort(m_run.connection == Connection::Port ? m_run.port : (saved ? saved->commNum : 1));
    const int rate = m_run.baud.value_or(saved && saved->commRate > 0 ? saved->commRate : kDefaultRate);
    port->setSettings(QStringLiteral("%1,N,8,1").arg(rate));
    DirectionControl direction = port->directionControl();
    direction.rts = m_run.rts.value_or(direction.rts);
    direction.dtr = m_run.dtr.value_or(direction.dtr);
    port->setDirectionControl(direction);
    port->setPortOpen(true);
    if (!port->portOpen()) {
        writeError(port->openFailure());
        return false;
    }
    m_portLabel = m_run.connection == Connection::Device ? m_run.target : portName(port->commPort());
    m_lostReason = QCoreApplication::translate("luxctl", "串口已断开（%1）").arg(m_portLabel);
    const bool modbusTcp = port->isModbusTcp();
    m_transport = std::move(port);
    makeMaster();
    if (modbusTcp)
        m_master->setFraming(Framing::Mbap);
    return true;
}

void Session::connectToGateway()
{
    auto *gateway = new TcpTransport(m_run.target, m_run.tcpPort);
    m_transport.reset(gateway);
    m_portLabel = QStringLiteral("%1:%2").arg(m_run.target).arg(m_run.tcpPort);
    makeMaster();
    if (m_run.connection == Connection::ModbusTcp)
        m_master->setFraming(Framing::Mbap);
    // Once it was open, a failed attempt is one of the reconnect's: tried again, not the end.
    connect(gateway, &TcpTransport::failed, this, [this](const QString &reason) {
        if (!m_started)
            fail(reason);
    });
    m_lostReason = gateway->lostText();
    connect(gateway, &TcpTransport::opened, this, &Session::startCommand);
    gateway->open();
}

bool Session::startCsv()
{
    if (m_run.csv.isEmpty())
        return true;
    if (m_run.csv == QLatin1String("-")) {
        m_csvToStdout = true;
        writeOut(CsvRecorder::header());
        return true;
    }
    m_recorder = std::make_unique<CsvRecorder>();
    if (!m_recorder->start(m_run.csv, CsvRecorder::Mode::Append)) {
        writeError(QCoreApplication::translate("luxctl", "CSV 文件 %1：%2").arg(displayFileName(m_run.csv), m_recorder->errorString()));
        return false;
    }
    connect(m_recorder.get(), &CsvRecorder::stopped, this, [this](const QString &failure) {
        if (!failure.isEmpty()) {
            writeError(QCoreApplication::translate("luxctl", "CSV 文件 %1 停止写入：%2").arg(displayFileName(m_run.csv), failure));
            m_status = worseStatus(m_status, 1);
            stop();
        }
    });
    return true;
}

bool Session::startPublisher()
{
    QString error;
    const std::optional<BrokerAddress> broker = parseBrokerUrl(m_run.mqttUrl, &error);
    if (!broker) {
        writeError(error);
        return false;
    }
    BrokerCredentials credentials;
    credentials.caFile = m_run.mqttCa;
    credentials.certFile = m_run.mqttCert;
    credentials.keyFile = m_run.mqttKey;
    credentials.user = m_run.mqttUser;
    credentials.insecure = m_run.mqttInsecure;
    const std::optional<QByteArray> password = readPassword(m_run, &error);
    if (!password) {
        writeError(error);
        return false;
    }
    credentials.password = *password;
    m_publisher = std::make_unique<MqttPublisher>(*broker, credentials);
    m_publisher->setRetainReadings(m_run.retainState);
    m_publisher->setKeepAlive(m_run.mqttKeepAliveSeconds);
    for (const int station : std::as_const(m_run.stations))
        m_publisher->addOfflineAtExit(m_publisher->topic(QStringLiteral("%1/availability").arg(station)));
    if (m_run.haDiscovery) {
        for (const int station : std::as_const(m_run.stations)) {
            for (const Quantity &quantity : kQuantities)
                m_publisher->setRetained(QStringLiteral("%1/sensor/%2_%3/config").arg(m_run.discoveryPrefix, nodeId(*broker, station), QLatin1String(quantity.key)),
                                         haDiscoveryConfig(broker->prefix, station, quantity.key, quantity.name, quantity.deviceClass, quantity.unit, m_run.expireAfterSeconds));
        }
        m_publisher->setBirthTopic(m_run.discoveryPrefix + QStringLiteral("/status"));
    }
    // With --count the run has an end: a broker that stays away must not make it wait for ever.
    const std::optional<int> giveUp = m_run.giveUpSeconds ? m_run.giveUpSeconds
                                                           : (m_run.count ? std::optional<int>(kDefaultGiveUpSeconds) : std::nullopt);
    if (giveUp) {
        m_giveUp = new QTimer(this);
        m_giveUp->setSingleShot(true);
        m_giveUp->setTimerType(Qt::PreciseTimer);
        m_giveUp->setInterval(*giveUp * 1000);
        connect(m_giveUp, &QTimer::timeout, this, [this, giveUp] {
            const qint64 wanted = m_run.count ? *m_run.count : m_exchanges;
            writeError(QCoreApplication::translate("luxctl", "MQTT：%1 已 %2 秒连不上%3；放弃：%5 条读数中 %4 条未送达")
                           .arg(m_run.mqttUrl)
                           .arg(*giveUp)
                           .arg(m_mqttDownReason.isEmpty() ? QString() : QCoreApplication::translate("luxctl", "（%1）").arg(m_mqttDownReason))
                           .arg(wanted - m_publisher->delivered())
                           .arg(wanted));
            m_stopping = true;
            end(1);
        });
        m_giveUp->start();
    }
    connect(m_publisher.get(), &MqttPublisher::connectionChanged, this, [this](bool connected, const QString &reason) {
        if (m_giveUp) {
            if (connected)
                m_giveUp->stop();
            else if (!m_giveUp->isActive())
                m_giveUp->start();
        }
        m_mqttDownReason = reason;
        if (connected)
            writeError(QCoreApplication::translate("luxctl", "MQTT：已连接 %1").arg(m_run.mqttUrl));
        else
            writeError(QCoreApplication::translate("luxctl", "MQTT：%1 连不上%2；读数排队，代理恢复后发送")
                           .arg(m_run.mqttUrl, reason.isEmpty() ? QString() : QCoreApplication::translate("luxctl", "（%1）").arg(reason)));
    });
    connect(m_publisher.get(), &MqttPublisher::refused, this, [this](const QString &reason) {
        writeError(QCoreApplication::translate("luxctl", "MQTT：%1 拒绝了连接：%2").arg(m_run.mqttUrl, reason));
        m_stopping = true;
        end(1);
    });
    connect(m_publisher.get(), &MqttPublisher::refusedForNow, this, [this](const QString &reason) {
        if (m_giveUp && !m_giveUp->isActive())
            m_giveUp->start();
        m_mqttDownReason = reason;
        writeError(QCoreApplication::translate("luxctl", "MQTT：%1 拒绝了连接：%2；读数排队，稍后重试").arg(m_run.mqttUrl, reason));
    });
    connect(m_publisher.get(), &MqttPublisher::readingDelivered, this, [this] {
        if (m_run.count && m_publisher->delivered() + m_publisher->dropped() >= *m_run.count)
            stop();
    });
    connect(m_publisher.get(), &MqttPublisher::finished, this, [this] {
        if (m_publisher->dropped() > 0 || m_publisher->waiting() > 0)
            writeError(QCoreApplication::translate("luxctl", "MQTT：%1 条读数已送达，%2 条超出上限被丢弃，%3 条未送达")
                           .arg(m_publisher->delivered())
                           .arg(m_publisher->dropped())
                           .arg(m_publisher->waiting()));
        end(m_publisher->waiting() > 0 ? 1 : 0);
    });
    if (!m_publisher->start(&error)) {
        writeError(error);
        return false;
    }
    return true;
}

void Session::recordAvailability(int station, bool answered)
{
    const QString topic = m_publisher->topic(QStringLiteral("%1/availability").arg(station));
    if (answered)
        m_publisher->setRetained(topic, QByteArrayLiteral("online"));
    else if (m_plan.failuresInARow(station) >= m_run.offlineAfter)
        m_publisher->setRetained(topic, QByteArrayLiteral("offline"));
}

void Session::startScan()
{
    if (m_run.connection != Connection::Saved && m_run.connection != Connection::Port)
        return fail(QCoreApplication::translate("luxctl", "scan 经由端口列表（所有端口，或 --port COMn）"));
    QList<ReachablePort> ports = reachablePorts(m_dir, presentSerialDevices(), kPortCount);
    if (m_run.connection == Connection::Port)
        ports.removeIf([this](const ReachablePort &port) { return port.number != m_run.port; });
    if (ports.isEmpty())
        return fail(m_run.connection == Connection::Port ? QCoreApplication::translate("luxctl", "scan：%1 不通往任何设备").arg(portName(m_run.port))
                                                         : QCoreApplication::translate("luxctl", "scan：没有端口通往设备"));
    const QString dir = m_dir;
    m_scanner = std::make_unique<SensorScanner>([dir, rts = m_run.rts, dtr = m_run.dtr] {
        auto port = std::make_unique<CommControl>(dir);
        DirectionControl direction = port->directionControl();
        direction.rts = rts.value_or(direction.rts);
        direction.dtr = dtr.value_or(direction.dtr);
        port->setDirectionControl(direction);
        return port;
    });
    connect(m_scanner.get(), &SensorScanner::found, this, [this](const ScanHit &hit) {
        ++m_exchanges;
        writeOut(m_run.json ? scanJsonLine(hit) : (scanHumanLine(hit) + QLatin1Char('\n')).toUtf8());
    });
    connect(m_scanner.get(), &SensorScanner::skipped, this, [](const ReachablePort &port, int rate, const QString &reason) {
        writeError(rate > 0 ? QCoreApplication::translate("luxctl", "%1（%2 波特）：%3").arg(portName(port.number)).arg(rate).arg(reason)
                            : QStringLiteral("%1: %2").arg(portName(port.number), reason));
    });
    connect(m_scanner.get(), &SensorScanner::finished, this, [this] {
        if (m_exchanges == 0)
            writeError(QCoreApplication::translate("luxctl", "scan：没有传感器应答"));
        end(m_exchanges > 0 ? 0 : 2);
    });
    m_scanner->start(ports, m_run.sweep ? ScanMode::AddressSweep : ScanMode::Quick);
}

bool Session::loadProfile()
{
    if (m_run.profileFile.isEmpty() || m_run.command == Command::ProfileRead)
        return true;
    const SettingsFileRead file = readNamedFile(m_run.profileFile, kNamedFileLimit);
    if (file.state != SettingsFileRead::State::Read) {
        writeError(QCoreApplication::translate("luxctl", "配置文件 %1 打不开：%2").arg(displayFileName(m_run.profileFile), file.problem));
        return false;
    }
    const ProfileLoad loaded = parseProfile(file.content);
    if (!loaded.profile) {
        writeError(QCoreApplication::translate("luxctl", "配置文件 %1 不能使用：%2").arg(displayFileName(m_run.profileFile), loaded.error));
        return false;
    }
    m_profile = *loaded.profile;
    m_hasProfile = true;
    return true;
}

void Session::startCommission()
{
    if (!m_run.recordFile.isEmpty()) {
        // A record that cannot be written is found before the first sensor, not after it.
        QFile record;
        if (QString problem; !openRecordingFile(record, m_run.recordFile, false, &problem)) {
            writeError(QCoreApplication::translate("luxctl", "调试记录 %1：%2").arg(displayFileName(m_run.recordFile), problem));
            return end(1);
        }
    }
    m_commissioner = std::make_unique<Commissioner>(*m_master);
    connect(m_commissioner.get(), &Commissioner::notice, this, [this](Commissioner::Notice notice, int address, int waited) {
        // A note that repeats itself every second is said again every ten.
        if (int(notice) == m_lastNotice && waited % 10 != 0)
            return;
        if (int(notice) == m_lastNotice && waited == 0)
            return;
        m_lastNotice = int(notice);
        QString text;
        QString word;
        switch (notice) {
        case Commissioner::Notice::Waiting:
            word = QStringLiteral("waiting");
            text = waited == 0 ? QCoreApplication::translate("luxctl", "只接上下一个传感器（它将得到地址 %1）；等待它应答读地址").arg(address)
                               : QCoreApplication::translate("luxctl", "仍在等待传感器（%1 秒）").arg(waited);
            break;
        case Commissioner::Notice::TwoSensors:
            word = QStringLiteral("two-sensors");
            text = QCoreApplication::translate("luxctl", "读地址有不止一个传感器应答：每次只接一个新传感器");
            break;
        case Commissioner::Notice::StillConnected:
            word = QStringLiteral("still-connected");
            text = QCoreApplication::translate("luxctl", "刚得到地址 %1 的传感器仍在应答：请换上下一个").arg(address);
            break;
        case Commissioner::Notice::AddressTaken:
            word = QStringLiteral("address-taken");
            text = QCoreApplication::translate("luxctl", "地址 %1 在总线上已有应答：改试下一个").arg(address);
            break;
        case Commissioner::Notice::NoAddressLeft:
            word = QStringLiteral("no-address-left");
            text = QCoreApplication::translate("luxctl", "直到 35 已没有可分配的地址");
            m_commissionStatus = worseStatus(m_commissionStatus, 1);
            break;
        case Commissioner::Notice::Found:
            word = QStringLiteral("found");
            text = QCoreApplication::translate("luxctl", "地址 %1 上有传感器应答").arg(address);
            break;
        case Commissioner::Notice::AddressGiven:
            word = QStringLiteral("address-given");
            text = QCoreApplication::translate("luxctl", "已分配地址 %1").arg(address);
            break;
        }
        if (m_run.json) {
            writeOut(commissionNoticeJson(word, address, waited));
        } else {
            writeOut((text + QLatin1Char('\n')).toUtf8());
        }
    });
    connect(m_commissioner.get(), &Commissioner::sensorDone, this, &Session::onCommissioned);
    connect(m_commissioner.get(), &Commissioner::finished, this, [this] { end(m_commissionStatus); });
    Commissioner::Settings settings;
    settings.firstAddress = m_run.firstAddress;
    settings.checkBus = m_run.checkBus;
    if (m_hasProfile)
        settings.profile = m_profile;
    settings.port = m_portLabel;
    settings.note = m_run.note;
    settings.count = int(m_run.count.value_or(0));
    if (!m_run.recordFile.isEmpty())
        settings.givenBefore = CommissioningRecord::verifiedAddresses(m_run.recordFile);
    m_commissioner->start(settings);
}

void Session::onCommissioned(const CommissionedSensor &sensor)
{
    m_lastNotice = -1;
    if (!sensor.verified)
        m_commissionStatus = worseStatus(m_commissionStatus, kDiffersStatus);
    if (m_run.json) {
        writeOut(commissionedJson(sensor));
    } else {
        QString line = QCoreApplication::translate("luxctl", "传感器 %1 -> %2：").arg(sensor.oldAddress).arg(sensor.newAddress);
        if (!sensor.reading[0].isEmpty())
            line += QString::fromUtf8("%1 lx  %2 \u00B0C  %3 %RH  ").arg(sensor.reading[0], sensor.reading[1], sensor.reading[2]);
        for (int row = 0; row < kParameterCount; ++row) {
            const auto &word = sensor.after.words[std::size_t(row)];
            line += QStringLiteral("%1 %2  ").arg(QLatin1String(kParameterKeys[std::size_t(row)]), word ? parameterText(row, *word) : QStringLiteral("?"));
        }
        line += sensor.verified ? QCoreApplication::translate("luxctl", "已校验") : QCoreApplication::translate("luxctl", "未通过校验（%1）").arg(sensor.failure);
        writeOut((line + QLatin1Char('\n')).toUtf8());
    }
    if (!m_run.recordFile.isEmpty()) {
        if (const QString error = CommissioningRecord::append(m_run.recordFile, sensor); !error.isEmpty()) {
            writeError(QCoreApplication::translate("luxctl", "调试记录 %1：%2").arg(displayFileName(m_run.recordFile), error));
            m_commissionStatus = worseStatus(m_commissionStatus, 1);
            m_commissioner->stop();
        }
    }
}

void Session::startBusCheck()
{
    m_steps = std::make_unique<ParameterSteps>(*m_master);
    connect(m_steps.get(), &ParameterSteps::readFinished, this, [this](const SensorRead &read) {
        const bool silent = std::none_of(read.rows.begin(), read.rows.end(), [](const StepOutcome &o) { return o.answered(); });
        SensorValues values = read.values;
        values.address = read.station;
        const ProfileDiff diff = diffProfile(values, m_profile);
        QStringList differing;
        QStringList details;
        for (int row = 0; row < kParameterCount; ++row) {
            if (!diff.differs[std::size_t(row)])
                continue;
            const auto &word = read.values.words[std::size_t(row)];
            differing << QLatin1String(kParameterKeys[std::size_t(row)]);
            details << QStringLiteral("%1 %2 (profile %3)")
                           .arg(QLatin1String(kParameterKeys[std::size_t(row)]), word ? parameterText(row, *word) : QStringLiteral("?"),
                                parameterText(row, m_profile.words[std::size_t(row)]));
        }
        // The address of a profile saved from one sensor says nothing about the others.
        const bool differs = !differing.isEmpty();
        const QString state = silent ? QStringLiteral("silent") : differs ? QStringLiteral("differs") : QStringLiteral("same");
        m_status = worseStatus(m_status, silent ? 2 : 0);
        if (differs && !silent && m_commissionStatus == 0)
            m_commissionStatus = kDiffersStatus;
        if (m_run.json) {
            writeOut(busCheckJson(read.station, state, differs && !silent ? differing : QStringList()));
        } else {
            QString line = QStringLiteral("station %1  %2").arg(read.station).arg(state);
            if (differs && !silent)
                line += QStringLiteral(": ") + details.join(QStringLiteral(", "));
            writeOut((line + QLatin1Char('\n')).toUtf8());
        }
        ++m_checkIndex;
        checkNextStation();
    });
    m_checkIndex = 0;
    checkNextStation();
}

void Session::checkNextStation()
{
    if (m_checkIndex >= m_run.stations.size())
        return end(m_status != 0 ? m_status : m_commissionStatus);
    m_steps->readAll(quint8(m_run.stations[m_checkIndex]), false);
}

void Session::startProfile()
{
    m_steps = std::make_unique<ParameterSteps>(*m_master);
    connect(m_steps.get(), &ParameterSteps::exchangeEnded, this, [this](const Exchange &exchange) {
        if (exchange.outcome == Outcome::Disconnected)
            writeError(m_lostReason.isEmpty() ? QCoreApplication::translate("luxctl", "串口已断开") : m_lostReason);
    });
    connect(m_steps.get(), &ParameterSteps::readFinished, this, &Session::onProfileRead);
    connect(m_steps.get(), &ParameterSteps::applyFinished, this, [this](const ApplyReport &report) {
        writeOut(profileApplyOutput(report, m_run.json));
        end(applyStatus(report));
    });
    m_steps->readAll(quint8(m_run.station), false);
}

void Session::onProfileRead(const SensorRead &read)
{
    // The sensor answered at the station asked: that is its address.
    SensorRead atStation = read;
    if (std::any_of(read.rows.begin(), read.rows.end(), [](const StepOutcome &o) { return o.answered(); }))
        atStation.values.address = read.station;
    switch (m_run.command) {
    case Command::ProfileRead: {
        writeOut(profileReadOutput(read, m_run.json));
        const int status = readStatus(read);
        if (status != 0 || m_run.profileFile.isEmpty())
            return end(status);
        Profile profile;
        for (std::size_t row = 0; row < profile.words.size(); ++row)
            profile.words[row] = *read.values.words[row];
        // A new file renamed over the old: whole or not at all, by the name's own bytes.
        const QByteArray content = profileJson(profile, QStringLiteral("luxctl %1").arg(QCoreApplication::applicationVersion()));
        if (QString problem; !replaceSettingsFile(m_run.profileFile, content, &problem)) {
            writeError(QCoreApplication::translate("luxctl", "profile read --save：%1").arg(problem));
            return end(1);
        }
        return end(0);
    }
    case Command::ProfileDiff:
        writeOut(profileDiffOutput(atStation, m_profile, m_run.json));
        return end(diffStatus(atStation, m_profile));
    case Command::ProfileApply:
        if (std::none_of(read.rows.begin(), read.rows.end(), [](const StepOutcome &o) { return o.answered(); })) {
            writeOut(profileReadOutput(read, m_run.json));
            writeError(QCoreApplication::translate("luxctl", "profile apply：站 %1 的读取没有应答；什么也没写入").arg(read.station));
            return end(readStatus(read));
        }
        return m_steps->apply(read.station, atStation.values, m_profile);
    default:
        return;
    }
}

void Session::start()
{
    if (m_run.command == Command::Scan)
        return startScan();
    // A profile the sensor would refuse is refused before anything is sent.
    if (!loadProfile())
        return end(1);
    // A port assigned a gateway in the window is that gateway.
    if (const PortRoute route = routePort(m_run.port, m_dir); m_run.connection == Connection::Port && route.isGateway()) {
        if (m_run.rts || m_run.dtr)
            return fail(QCoreApplication::translate("luxctl", "--rts 和 --dtr 只用于串口；%1 分配的是网关 %2").arg(portName(m_run.port), route.named));
        m_run.connection = route.gateway.protocol == GatewayAddress::Protocol::ModbusTcp ? Connection::ModbusTcp : Connection::RtuTcp;
        m_run.target = route.gateway.host;
        m_run.tcpPort = route.gateway.port;
    }
    if (m_run.connection == Connection::RtuTcp || m_run.connection == Connection::ModbusTcp) {
        if (m_run.command == Command::Listen && m_run.connection == Connection::ModbusTcp)
            return fail(QCoreApplication::translate("luxctl", "listen：Modbus TCP 网关不转发传感器主动上传的帧；--rtu-tcp 可以"));
        return connectToGateway();
    }
    if (!openConnection())
        return end(1);
    startCommand();
}

void Session::startCommand()
{
    if (m_started)
        return; // a reconnect opened the line again: whatever ran goes on
    m_started = true;
    switch (m_run.command) {
    case Command::Read:
        sendMeasurement(m_run.station);
        break;
    case Command::ParamGet: {
        const int first = m_run.parameterRow < 0 ? 0 : m_run.parameterRow;
        const int last = m_run.parameterRow < 0 ? int(kParameterNames.size()) - 1 : m_run.parameterRow;
        for (int row = first; row <= last; ++row) {
            const Request request = readRegisters(quint8(m_run.station), kReadHoldingRegisters,
                                                  quint8(kFirstParameterReadRegister + row), 1);
            ask(RequestKind::ParameterRead, request.frame(), Decoded{ row, {}, {} });
        }
        break;
    }
    case Command::ParamSet: {
        const std::optional<quint16> word = parameterWriteWord(m_run.parameterRow, m_run.value);
        if (!word)
            return fail(QCoreApplication::translate("luxctl", "param set %1：“%2”不是传感器能接受的值")
                            .arg(QLatin1String(kParameterNames[std::size_t(m_run.parameterRow)]), m_run.value));
        const Request request = writeParameter(quint8(m_run.station), m_run.parameterRow, *word);
        ask(RequestKind::ParameterWrite, request.frame(),
            Decoded{ m_run.parameterRow, parameterText(m_run.parameterRow, *word), {} });
        break;
    }
    case Command::AddressGet:
        ask(RequestKind::AddressRead, readAddress().frame(), Decoded{});
        break;
    case Command::AddressSet:
        ask(RequestKind::AddressChange, changeAddress(quint8(m_run.station), quint8(m_run.newAddress)).frame(), Decoded{});
        break;
    case Command::Listen:
        m_master->setListening(true);
        break;
    case Command::Commission:
        startCommission();
        break;
    case Command::Bus:
        if (!m_run.profileFile.isEmpty()) {
            startBusCheck();
            break;
        }
        [[fallthrough]];
    case Command::Watch:
    case Command::Publish:
        if (m_run.command != Command::Publish && !startCsv())
            return end(1);
        if (m_run.command == Command::Publish && !startPublisher())
            return end(1);
        if (m_run.stations.isEmpty())
            m_run.stations = { m_run.station };
        m_tick = new QTimer(this);
        m_tick->setTimerType(Qt::PreciseTimer);
        m_tick->setInterval(m_run.intervalMs);
        connect(m_tick, &QTimer::timeout, this, &Session::onTick);
        m_tick->start();
        sendRound();
        break;
    case Command::ProfileRead:
    case Command::ProfileDiff:
    case Command::ProfileApply:
        startProfile();
        break;
    case Command::Scan:
        break;
    }
}

void Session::sendMeasurement(int station)
{
    ask(RequestKind::Measurement, readMeasurement(quint8(station)).frame(), Decoded{});
}

void Session::ask(RequestKind kind, const QByteArray &frame, const Decoded &decoded)
{
    const quint64 id = m_master->send(kind, frame);
    if (id == 0)
        return fail(QCoreApplication::translate("luxctl", "站号 0 是广播地址，没有传感器应答；什么也没发送"));
    m_asked.insert(id, decoded);
}

void Session::sendRound()
{
    m_tickDue = false;
    // watch asks its one station every tick, whatever the failures ("one read every MS"); backing
    // off a station that does not answer is the bus's policy.
    if (m_run.command == Command::Watch) {
        for (const int station : m_run.stations)
            sendMeasurement(station);
        return;
    }
    if (m_plan.stations() != m_run.stations)
        m_plan.setStations(m_run.stations);
    for (const int station : m_plan.nextRound())
        sendMeasurement(station);
}

void Session::onTick()
{
    if (m_stopping)
        return;
    // One round at a time: a round that overruns the interval is followed at once, never by a burst.
    if (!m_asked.isEmpty()) {
        m_tickDue = true;
        return;
    }
    sendRound();
}

void Session::onEnded(const Exchange &exchange)
{
    Decoded decoded;
    if (m_run.command == Command::Listen) {
        if (exchange.kind != RequestKind::Upload && exchange.kind != RequestKind::Unsolicited)
            return;
    } else {
        const auto asked = m_asked.constFind(exchange.id);
        if (exchange.id == 0 || asked == m_asked.constEnd()) {
            return; // bytes nobody asked for
        } else {
            decoded = *asked;
            m_asked.erase(asked);
        }
    }

    if (exchange.outcome == Outcome::Answered && !exchange.registers.isEmpty()) {
        if (exchange.kind == RequestKind::ParameterRead) {
            decoded.value = parameterText(decoded.parameterRow, exchange.registers.first());
        } else if (exchange.kind == RequestKind::AddressRead) {
            if (exchange.registers.first() <= 0xFF)
                decoded.address = quint8(exchange.registers.first());
        }
    }
    report(exchange, decoded);
    m_status = worseStatus(m_status, exchangeStatus(exchange));

    if (exchange.kind == RequestKind::Measurement) {
        m_plan.record(exchange.station, exchange.outcome == Outcome::Answered);
        if (m_publisher && !m_stopping)
            recordAvailability(exchange.station, exchange.outcome == Outcome::Answered);
    }

    if (exchange.outcome == Outcome::Disconnected && !runsOn()) {
        writeError(m_lostReason.isEmpty() ? QCoreApplication::translate("luxctl", "串口已断开") : m_lostReason);
        m_stopping = true;
        return end(1);
    }
    afterExchange();
}

int Session::exchangeStatus(const Exchange &exchange) const
{
    // Bytes the sensor pushed that make no frame are noise on a listened line, not a failed request.
    if (exchange.kind == RequestKind::Unsolicited)
        return 0;
    return exitStatusOf(exchange.outcome);
}

void Session::report(const Exchange &exchange, const Decoded &decoded)
{
    const bool several = m_run.stations.size() > 1;
    if (m_publisher) {
        if (exchange.outcome == Outcome::Answered && (!m_run.count || m_exchanges < *m_run.count)) {
            ++m_exchanges;
            QByteArray payload = jsonLine(exchange, decoded);
            payload.chop(1);
            m_publisher->publish(QStringLiteral("%1/state").arg(exchange.station), payload);
        }
    } else {
        ++m_exchanges;
    }
    if (m_csvToStdout) {
        if (const std::optional<Reading> reading = readingOf(exchange))
            writeOut(CsvRecorder::row(*reading));
        return;
    }
    if (m_recorder)
        m_recorder->record(exchange);
    writeOut(m_run.json ? jsonLine(exchange, decoded) : (humanLine(exchange, decoded, several) + QLatin1Char('\n')).toUtf8());
}

void Session::afterExchange()
{
    switch (m_run.command) {
    case Command::Watch:
    case Command::Bus:
    case Command::Listen:
        if (m_run.count && m_exchanges >= *m_run.count && !m_stopping)
            stop();
        break;
    case Command::Publish:
        // Polling ends once the readings to deliver are taken; the exit waits for the broker.
        if (m_run.count && m_exchanges >= *m_run.count && m_tick)
            m_tick->stop();
        break;
    default:
        break;
    }
    if (m_stopping) {
        finishWhenIdle();
        return;
    }
    if (m_tickDue && m_asked.isEmpty())
        sendRound();
    if ((m_run.command == Command::Read || m_run.command == Command::ParamGet || m_run.command == Command::ParamSet
         || m_run.command == Command::AddressGet || m_run.command == Command::AddressSet)
        && m_asked.isEmpty())
        end(0);
}

void Session::stop()
{
    if (m_ended)
        return;
    m_stopping = true;
    if (m_commissioner) {
        m_commissioner->stop();
        return;
    }
    if (m_steps && m_steps->isBusy()) {
        m_steps->cancel();
        writeError(QCoreApplication::translate("luxctl", "在每个值读出并核对之前就停止了"));
        return end(1);
    }
    if (m_scanner) {
        m_scanner->stop();
        return;
    }
    if (m_tick)
        m_tick->stop();
    if (m_master) {
        m_master->setListening(false);
        // What has not gone out stays unasked; the one on the line may end within a moment.
        for (auto it = m_asked.begin(); it != m_asked.end();) {
            m_master->cancel(it.key());
            it = m_master->isPending(it.key()) ? std::next(it) : m_asked.erase(it);
        }
        if (!m_asked.isEmpty()) {
            // A long response timeout (up to 60 s) must not hold up a stop a service manager waits for.
            QTimer::singleShot(kStopGraceMs, this, [this] {
                if (m_ended || m_asked.isEmpty())
                    return;
                writeError(QCoreApplication::translate("luxctl", "已停止：线上的请求已发出，未等到它的应答"));
                m_status = worseStatus(m_status, 2);
                m_asked.clear();
                finishWhenIdle();
            });
        }
    }
    finishWhenIdle();
}

void Session::finishWhenIdle()
{
    if (!m_asked.isEmpty())
        return;
    if (m_publisher) {
        m_publisher->finish();
        return;
    }
    end(0);
}

} // namespace lux::ctl
