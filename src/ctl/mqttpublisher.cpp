#include "mqttpublisher.h"

#include "serial/filenamebytes.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

#include <mosquitto.h>

#include <algorithm>
#include <mutex>


Q_LOGGING_CATEGORY(lcMqtt, "lux.mqtt", QtInfoMsg)

namespace lux::ctl {
namespace {

constexpr unsigned kFirstRetrySeconds = 1;
constexpr unsigned kLastRetrySeconds = 30;
// Readings out at once and not yet acknowledged: enough to keep a loopback broker busy, few
// enough that a reconnect has little to send again.
constexpr std::size_t kWindow = 16;
// How long an exit waits for the broker to take the last readings and the "offline".
constexpr int kFinishGraceMs = 3000;
constexpr int kQos = 1;

const QByteArray kOnline = QByteArrayLiteral("online");
const QByteArray kOffline = QByteArrayLiteral("offline");

void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString libraryError(int code)
{
    if (code == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The library of Debian 12 has no words of its own for it ("Unknown error.").
    if (code == MOSQ_ERR_KEEPALIVE)
        return QCoreApplication::translate("luxctl", "代理在保活时间内没有应答");
    return QString::fromUtf8(mosquitto_strerror(code));
}

// The broker's refusal (CONNACK code) in the operator's language.
QString refusalReason(int code)
{
    switch (code) {
    case 1:
        return QCoreApplication::translate("luxctl", "连接被拒绝：不接受的协议版本。");
    case 2:
        return QCoreApplication::translate("luxctl", "连接被拒绝：客户端标识被拒。");
    case 3:
        return QCoreApplication::translate("luxctl", "连接被拒绝：代理不可用。");
    case 4:
        return QCoreApplication::translate("luxctl", "连接被拒绝：用户名或密码错误。");
    case 5:
        return QCoreApplication::translate("luxctl", "连接被拒绝：未获授权。");
    default:
        return QString::fromUtf8(mosquitto_connack_string(code));
    }
}

// The URL as typed, anything up to its last @ after the scheme left out: a refusal never repeats a password.
QString withoutUserInfo(const QString &text)
{
    const qsizetype scheme = text.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < start)
        return text;
    return text.left(start) + QStringLiteral("…@") + text.mid(at + 1);
}

} // namespace

std::optional<BrokerAddress> parseBrokerUrl(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const bool tls = url.scheme() == QLatin1String("mqtts");
    if (!url.isValid() || (url.scheme() != QLatin1String("mqtt") && !tls) || url.host().isEmpty())
        return fail(QCoreApplication::translate("luxctl", "--mqtt：应为 mqtt://HOST[:PORT][/PREFIX] 或 mqtts://HOST[:PORT][/PREFIX]，不是“%1”").arg(withoutUserInfo(text)));
    // A password in the URL would be seen by ps and kept in shell histories.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return fail(QCoreApplication::translate("luxctl", "--mqtt：URL 中不能有用户、查询或片段（用 --mqtt-user、--mqtt-password-file）"));
    BrokerAddress broker;
    broker.host = url.host();
    broker.tls = tls;
    broker.port = quint16(url.port(tls ? 8883 : 1883));
    const QString path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    if (!path.isEmpty())
        broker.prefix = path;
    if (broker.prefix.contains(QLatin1Char('+')) || broker.prefix.contains(QLatin1Char('#')))
        return fail(QCoreApplication::translate("luxctl", "--mqtt：应为不含 + 或 # 的主题前缀，不是“%1”").arg(broker.prefix));
    return broker;
}

MqttPublisher::MqttPublisher(const BrokerAddress &broker, const BrokerCredentials &credentials, QObject *parent)
    : QObject(parent), m_broker(broker), m_credentials(credentials)
{
}

MqttPublisher::~MqttPublisher()
{
    if (!m_client)
        return;
    mosquitto_disconnect(m_client);
    // Between connection attempts the library's thread can miss the disconnect and retry for good.
    mosquitto_loop_stop(m_client, !m_connected);
    mosquitto_destroy(m_client);
}

void MqttPublisher::setRetained(const QString &topic, const QByteArray &payload)
{
    const auto same = std::find_if(m_retained.begin(), m_retained.end(), [&](const Message &m) { return m.topic == topic; });
    if (same == m_retained.end())
        m_retained.push_back(Message{ topic, payload, true, false });
    else if (same->payload == payload)
        return;
    else
        same->payload = payload;
    if (m_connected && !m_finishing)
        sendOne(Message{ topic, payload, true, false });
}

bool MqttPublisher::configure(QString *error)
{
    const auto failed = [&](const QString &what, int rc) {
        *error = QStringLiteral("MQTT: %1: %2").arg(what, libraryError(rc));
        return false;
    };
    int rc = MOSQ_ERR_SUCCESS;
    if (!m_credentials.user.isEmpty()) {
        rc = mosquitto_username_pw_set(m_client, m_credentials.user.toUtf8().constData(),
                                       m_credentials.password.isNull() ? nullptr : m_credentials.password.constData());
        if (rc != MOSQ_ERR_SUCCESS)
            return failed(QStringLiteral("--mqtt-user"), rc);
    }
    if (!m_broker.tls)
        return true;
    const QByteArray ca = fileNameBytes(m_credentials.caFile);
    const QByteArray cert = fileNameBytes(m_credentials.certFile);
    const QByteArray key = fileNameBytes(m_credentials.keyFile);
    if (ca.isEmpty())
        mosquitto_int_option(m_client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    // libmosquitto wants a CA file or directory: the system's directory when none is named.
    rc = mosquitto_tls_set(m_client, ca.isEmpty() ? nullptr : ca.constData(), ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
                           cert.isEmpty() ? nullptr : cert.constData(), key.isEmpty() ? nullptr : key.constData(), nullptr);
    if (rc != MOSQ_ERR_SUCCESS)
        return failed(QStringLiteral("TLS (--mqtt-ca %1, --mqtt-cert %2, --mqtt-key %3)")
                          .arg(m_credentials.caFile.isEmpty() ? QStringLiteral("-") : displayFileName(m_credentials.caFile),
                               m_credentials.certFile.isEmpty() ? QStringLiteral("-") : displayFileName(m_credentials.certFile),
                               m_credentials.keyFile.isEmpty() ? QStringLiteral("-") : displayFileName(m_credentials.keyFile)),
                      rc);
    rc = mosquitto_tls_insecure_set(m_client, m_credentials.insecure);
    if (rc != MOSQ_ERR_SUCCESS)
        return failed(QStringLiteral("--mqtt-insecure"), rc);
    return true;
}

bool MqttPublisher::start(QString *error)
{
    initialiseLibrary();
    const QByteArray id = QStringLiteral("luxctl-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this), 0, 16).toUtf8();
    m_client = mosquitto_new(id.constData(), true, this);
    if (!m_client) {
        *error = QStringLiteral("MQTT: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray status = topic(QStringLiteral("status")).toUtf8();
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_will_set(m_client, status.constData(), int(kOffline.size()), kOffline.constData(), kQos, true);
    mosquitto_reconnect_delay_set(m_client, kFirstRetrySeconds, kLastRetrySeconds, true);
    if (!configure(error))
        return false;
    mosquitto_connect_callback_set(m_client, &MqttPublisher::connectCallback);
    mosquitto_disconnect_callback_set(m_client, &MqttPublisher::disconnectCallback);
    mosquitto_publish_callback_set(m_client, &MqttPublisher::publishCallback);
    mosquitto_message_callback_set(m_client, &MqttPublisher::messageCallback);
    mosquitto_log_callback_set(m_client, &MqttPublisher::logCallback);
    int rc = mosquitto_loop_start(m_client);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("MQTT: %1").arg(libraryError(rc));
        return false;
    }
    // A broker that is not there yet is tried again by the library's thread.
    rc = mosquitto_connect_async(m_client, m_broker.host.toUtf8().constData(), m_broker.port, m_keepAliveSeconds);
    if (rc == MOSQ_ERR_INVAL) {
        *error = QStringLiteral("MQTT: %1").arg(libraryError(rc));
        return false;
    }
    const bool underWay = rc == MOSQ_ERR_SUCCESS || (rc == MOSQ_ERR_ERRNO && errno == EINPROGRESS);
    if (!underWay) {
        QString reason = libraryError(rc);
        {
            const std::lock_guard lock(m_tlsMutex);
            if (rc == MOSQ_ERR_TLS && !m_tlsError.isEmpty())
                reason = QStringLiteral("TLS: %1").arg(m_tlsError);
        }
        QMetaObject::invokeMethod(this, [this, rc, reason] { onDisconnected(rc, reason); }, Qt::QueuedConnection);
    }
    return true;
}

void MqttPublisher::publish(const QString &subtopic, const QByteArray &payload)
{
    if (qsizetype(m_queue.size() + m_inFlight.size()) >= m_bound && !m_queue.empty()) {
        m_queue.pop_front();
        ++m_dropped;
    }
    m_queue.push_back(Message{ topic(subtopic), payload, m_retainReadings, true, ++m_handedOver });
    sendWaiting();
}

void MqttPublisher::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    QTimer::singleShot(kFinishGraceMs, this, [this] {
        if (!m_finished) {
            m_finished = true;
            emit finished();
        }
    });
    endIfDone();
}

void MqttPublisher::endNow()
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished();
}

void MqttPublisher::endIfDone()
{
    if (!m_finishing || m_finished)
        return;
    if (!m_connected)
        return endNow();
    if (!m_queue.empty() || !m_inFlight.empty())
        return;
    if (m_exitSent) {
        if (m_exitMids.empty()) {
            mosquitto_disconnect(m_client);
            endNow();
        }
        return;
    }
    m_exitSent = true;
    std::vector<QString> topics = m_offlineAtExit;
    topics.push_back(topic(QStringLiteral("status")));
    for (const QString &name : topics) {
        const QByteArray bytes = name.toUtf8();
        int mid = 0;
        if (mosquitto_publish(m_client, &mid, bytes.constData(), int(kOffline.size()), kOffline.constData(), kQos, true)
            != MOSQ_ERR_SUCCESS)
            return endNow();
        m_exitMids.push_back(mid);
    }
}

bool MqttPublisher::sendOne(const Message &message)
{
    const QByteArray name = message.topic.toUtf8();
    int mid = 0;
    if (mosquitto_publish(m_client, &mid, name.constData(), int(message.payload.size()), message.payload.constData(),
                          kQos, message.retained)
        != MOSQ_ERR_SUCCESS)
        return false;
    m_inFlight.emplace(mid, message);
    return true;
}

void MqttPublisher::sendRetained()
{
    for (const Message &message : m_retained)
        sendOne(message);
}

void MqttPublisher::sendWaiting()
{
    while (m_connected && !m_queue.empty() && m_inFlight.size() < kWindow) {
        if (!sendOne(m_queue.front()))
            return;
        m_queue.pop_front();
    }
}

void MqttPublisher::onConnected(int code)
{
    if (m_finished)
        return;
    if (code != 0) {
        const QString reason = refusalReason(code);
        qCDebug(lcMqtt) << "broker refused the connection:" << reason;
        // 1 protocol, 2 client id, 4 user name or password, 5 not authorised; 3 (unavailable) passes.
        if (code != 3) {
            refuse(reason);
            return;
        }
        if (!m_saidDown) {
            m_saidDown = true;
            emit connectionChanged(false, reason);
        }
        return;
    }
    qCDebug(lcMqtt) << "connected;" << m_queue.size() << "readings waiting," << m_retained.size() << "retained";
    m_connected = true;
    m_everConnected = true;
    m_saidDown = false;
    m_saidRefusal.clear();
    emit connectionChanged(true, {});
    const QByteArray status = topic(QStringLiteral("status")).toUtf8();
    mosquitto_publish(m_client, nullptr, status.constData(), int(kOnline.size()), kOnline.constData(), kQos, true);
    if (!m_birthTopic.isEmpty())
        mosquitto_subscribe(m_client, nullptr, m_birthTopic.toUtf8().constData(), kQos);
    sendRetained();
    sendWaiting();
}

void MqttPublisher::onMessage(const QString &topic, const QByteArray &payload)
{
    if (m_connected && !m_finishing && topic == m_birthTopic && payload == kOnline)
        sendRetained();
}

void MqttPublisher::onTlsFailure(const QString &reason)
{
    if (m_finished || m_connected)
        return;
    refuse(reason);
}

void MqttPublisher::refuse(const QString &reason)
{
    // Refused at the first attempt, it will be refused at every one: the run ends.
    if (!m_everConnected) {
        m_finished = true;
        emit refused(reason);
        return;
    }
    m_saidDown = true;
    if (reason == m_saidRefusal)
        return;
    m_saidRefusal = reason;
    emit refusedForNow(reason);
}

void MqttPublisher::onDisconnected(int code, const QString &reason)
{
    // The end of a clean exit, or a run already over: nothing to say.
    if (m_finished)
        return;
    const bool was = m_connected;
    m_connected = false;
    // Readings the broker had not acknowledged go out again, first and in order, once it is back
    // (at least once: a reading whose acknowledgement was lost may arrive twice).
    std::vector<Message> unacknowledged;
    for (auto &[mid, message] : m_inFlight) {
        if (message.reading)
            unacknowledged.push_back(std::move(message));
    }
    m_inFlight.clear();
    m_exitMids.clear();
    m_exitSent = false;
    std::sort(unacknowledged.begin(), unacknowledged.end(), [](const Message &a, const Message &b) { return a.order < b.order; });
    qCDebug(lcMqtt) << "disconnected:" << reason << "-" << unacknowledged.size()
                    << "unacknowledged readings go out again once reconnected";
    m_queue.insert(m_queue.begin(), unacknowledged.begin(), unacknowledged.end());
    // A broker whose certificate fails the check at the first attempt will fail it at every one.
    if (!m_everConnected && code == MOSQ_ERR_TLS) {
        m_finished = true;
        emit refused(reason);
        return;
    }
    // Said once per outage, not at every retry.
    if (was || !m_saidDown) {
        m_saidDown = true;
        emit connectionChanged(false, reason);
    }
    endIfDone();
}

void MqttPublisher::onAcknowledged(int mid)
{
    if (const auto exit = std::find(m_exitMids.begin(), m_exitMids.end(), mid); exit != m_exitMids.end()) {
        m_exitMids.erase(exit);
        endIfDone();
        return;
    }
    const auto it = m_inFlight.find(mid);
    if (it == m_inFlight.end())
        return;
    const bool reading = it->second.reading;
    m_inFlight.erase(it);
    if (reading) {
        ++m_delivered;
        emit readingDelivered(m_delivered);
    }
    sendWaiting();
    endIfDone();
}

void MqttPublisher::connectCallback(mosquitto *, void *self, int code)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    QMetaObject::invokeMethod(publisher, [publisher, code] { publisher->onConnected(code); }, Qt::QueuedConnection);
}

void MqttPublisher::disconnectCallback(mosquitto *, void *self, int code)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    // errno is the library thread's own: read here.
    QString reason = code == 0 ? QString() : libraryError(code);
    {
        const std::lock_guard lock(publisher->m_tlsMutex);
        if (code == MOSQ_ERR_TLS && !publisher->m_tlsError.isEmpty())
            reason = QStringLiteral("TLS: %1").arg(publisher->m_tlsError);
        publisher->m_tlsError.clear();
    }
    QMetaObject::invokeMethod(publisher, [publisher, code, reason] { publisher->onDisconnected(code, reason); }, Qt::QueuedConnection);
}

void MqttPublisher::messageCallback(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
    QMetaObject::invokeMethod(publisher, [publisher, topic, payload] { publisher->onMessage(topic, payload); }, Qt::QueuedConnection);
}

void MqttPublisher::logCallback(mosquitto *, void *self, int level, const char *text)
{
    // Only OpenSSL's reasons are kept (as "certificate verify failed"); nothing else the library says.
    static const QLatin1String openSsl("OpenSSL Error[");
    Q_UNUSED(level);
    const QString line = QString::fromUtf8(text);
    if (!line.startsWith(openSsl))
        return;
    auto *publisher = static_cast<MqttPublisher *>(self);
    const qsizetype colon = line.lastIndexOf(QLatin1Char(':'));
    const QString reason = QStringLiteral("TLS: %1").arg(colon >= 0 ? line.mid(colon + 1) : line);
    {
        const std::lock_guard lock(publisher->m_tlsMutex);
        publisher->m_tlsError = reason.mid(5);
    }
    // A failed handshake is not always followed by a disconnect callback: said from here.
    QMetaObject::invokeMethod(publisher, [publisher, reason] { publisher->onTlsFailure(reason); }, Qt::QueuedConnection);
}

void MqttPublisher::publishCallback(mosquitto *, void *self, int mid)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    QMetaObject::invokeMethod(publisher, [publisher, mid] { publisher->onAcknowledged(mid); }, Qt::QueuedConnection);
}

} // namespace lux::ctl
