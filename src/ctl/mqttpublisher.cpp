#include "mqttpublisher.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

#include <mosquitto.h>

#include <algorithm>
#include <mutex>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcMqtt, "lux.mqtt", QtInfoMsg)

namespace lux::ctl {
namespace {

constexpr int kKeepAliveSeconds = 10;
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
        return QStringLiteral("broker did not answer within the keepalive");
    return QString::fromUtf8(mosquitto_strerror(code));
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
    if (!url.isValid() || url.scheme() != QLatin1String("mqtt") || url.host().isEmpty())
        return fail(QStringLiteral("--mqtt: mqtt://HOST[:PORT][/PREFIX], not \"%1\"").arg(text));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return fail(QStringLiteral("--mqtt: no user, query or fragment in \"%1\"").arg(text));
    BrokerAddress broker;
    broker.host = url.host();
    broker.port = quint16(url.port(1883));
    const QString path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
    if (!path.isEmpty())
        broker.prefix = path;
    if (broker.prefix.contains(QLatin1Char('+')) || broker.prefix.contains(QLatin1Char('#')))
        return fail(QStringLiteral("--mqtt: a topic prefix without + or #, not \"%1\"").arg(broker.prefix));
    return broker;
}

MqttPublisher::MqttPublisher(const BrokerAddress &broker, QObject *parent) : QObject(parent), m_broker(broker)
{
}

MqttPublisher::~MqttPublisher()
{
    if (!m_client)
        return;
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
}

void MqttPublisher::addRetained(const QString &topic, const QByteArray &payload)
{
    m_retained.push_back(Message{ topic, payload, true, false });
}

bool MqttPublisher::start(QString *error)
{
    initialiseLibrary();
    const QByteArray id = QStringLiteral("luxctl-%1-%2").arg(::getpid()).arg(quintptr(this), 0, 16).toUtf8();
    m_client = mosquitto_new(id.constData(), true, this);
    if (!m_client) {
        *error = QStringLiteral("MQTT: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const QByteArray status = topic(QStringLiteral("status")).toUtf8();
    mosquitto_will_set(m_client, status.constData(), int(kOffline.size()), kOffline.constData(), kQos, true);
    mosquitto_reconnect_delay_set(m_client, kFirstRetrySeconds, kLastRetrySeconds, true);
    mosquitto_connect_callback_set(m_client, &MqttPublisher::connectCallback);
    mosquitto_disconnect_callback_set(m_client, &MqttPublisher::disconnectCallback);
    mosquitto_publish_callback_set(m_client, &MqttPublisher::publishCallback);
    int rc = mosquitto_loop_start(m_client);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("MQTT: %1").arg(libraryError(rc));
        return false;
    }
    // A broker that is not there yet is tried again by the library's thread.
    rc = mosquitto_connect_async(m_client, m_broker.host.toUtf8().constData(), m_broker.port, kKeepAliveSeconds);
    if (rc == MOSQ_ERR_INVAL) {
        *error = QStringLiteral("MQTT: %1").arg(libraryError(rc));
        return false;
    }
    const bool underWay = rc == MOSQ_ERR_SUCCESS || (rc == MOSQ_ERR_ERRNO && errno == EINPROGRESS);
    if (!underWay) {
        m_saidDown = true;
        emit connectionChanged(false, libraryError(rc));
    }
    return true;
}

void MqttPublisher::publish(const QString &subtopic, const QByteArray &payload)
{
    if (qsizetype(m_queue.size() + m_inFlight.size()) >= m_bound && !m_queue.empty()) {
        m_queue.pop_front();
        ++m_dropped;
    }
    m_queue.push_back(Message{ topic(subtopic), payload, false, true, ++m_handedOver });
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

void MqttPublisher::endIfDone()
{
    if (!m_finishing || m_finished)
        return;
    if (!m_connected) {
        m_finished = true;
        emit finished();
        return;
    }
    if (!m_queue.empty() || !m_inFlight.empty() || m_offlineMid >= 0)
        return;
    const QByteArray status = topic(QStringLiteral("status")).toUtf8();
    int mid = 0;
    if (mosquitto_publish(m_client, &mid, status.constData(), int(kOffline.size()), kOffline.constData(), kQos, true)
        != MOSQ_ERR_SUCCESS) {
        m_finished = true;
        emit finished();
        return;
    }
    m_offlineMid = mid;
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
    if (code != 0) {
        qCDebug(lcMqtt) << "broker refused the connection:" << mosquitto_connack_string(code);
        emit connectionChanged(false, QString::fromUtf8(mosquitto_connack_string(code)));
        return;
    }
    qCDebug(lcMqtt) << "connected;" << m_queue.size() << "readings waiting," << m_retained.size() << "retained";
    m_connected = true;
    m_saidDown = false;
    emit connectionChanged(true, {});
    const QByteArray status = topic(QStringLiteral("status")).toUtf8();
    mosquitto_publish(m_client, nullptr, status.constData(), int(kOnline.size()), kOnline.constData(), kQos, true);
    for (const Message &message : m_retained)
        sendOne(message);
    sendWaiting();
}

void MqttPublisher::onDisconnected(const QString &reason)
{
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
    std::sort(unacknowledged.begin(), unacknowledged.end(), [](const Message &a, const Message &b) { return a.order < b.order; });
    qCDebug(lcMqtt) << "disconnected:" << reason << "-" << unacknowledged.size()
                    << "unacknowledged readings go out again once reconnected";
    m_queue.insert(m_queue.begin(), unacknowledged.begin(), unacknowledged.end());
    // Said once per outage, not at every retry.
    if (was || !m_saidDown) {
        m_saidDown = true;
        emit connectionChanged(false, reason);
    }
    endIfDone();
}

void MqttPublisher::onAcknowledged(int mid)
{
    if (mid == m_offlineMid) {
        m_offlineMid = -1;
        mosquitto_disconnect(m_client);
        if (!m_finished) {
            m_finished = true;
            emit finished();
        }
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
    const QString reason = code == 0 ? QString() : libraryError(code);
    QMetaObject::invokeMethod(publisher, [publisher, reason] { publisher->onDisconnected(reason); }, Qt::QueuedConnection);
}

void MqttPublisher::publishCallback(mosquitto *, void *self, int mid)
{
    auto *publisher = static_cast<MqttPublisher *>(self);
    QMetaObject::invokeMethod(publisher, [publisher, mid] { publisher->onAcknowledged(mid); }, Qt::QueuedConnection);
}

} // namespace lux::ctl
