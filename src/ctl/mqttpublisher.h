#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <map>
#include <optional>

struct mosquitto;

namespace lux::ctl {

// Where readings go: mqtt://HOST[:PORT][/PREFIX]; the prefix is "luxtool" unless the path gives one.
struct BrokerAddress
{
    QString host;
    quint16 port = 1883;
    QString prefix = QStringLiteral("luxtool");
};
std::optional<BrokerAddress> parseBrokerUrl(const QString &url, QString *error = nullptr);

// Readings to an MQTT broker at QoS 1, in the order given, however long the broker is away.
// libmosquitto runs the connection on its own thread (connecting, reconnecting 1 s doubling to
// 30 s, keep-alive); everything it reports comes back to this object's thread as queued calls.
// Readings wait here (at most `bound`; past it the oldest is dropped and counted) and go out
// a few at a time while the broker is there; one counts as delivered once the broker acknowledged
// it. PREFIX/status says "online" (retained), the will "offline".
class MqttPublisher : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kDefaultBound = 100000;

    explicit MqttPublisher(const BrokerAddress &broker, QObject *parent = nullptr);
    ~MqttPublisher() override;

    void setBound(qsizetype bound) { m_bound = bound; }
    // Retained messages sent on every connection before any reading (discovery configurations).
    void addRetained(const QString &topic, const QByteArray &payload);

    // Starts connecting; false, with the reason, only when libmosquitto cannot even begin.
    bool start(QString *error);
    // A reading for topic PREFIX/<subtopic>.
    void publish(const QString &subtopic, const QByteArray &payload);
    // Says "offline" and disconnects once every waiting reading is delivered, or at once when
    // the broker is away; finished() follows.
    void finish();

    QString topic(const QString &subtopic) const { return m_broker.prefix + QLatin1Char('/') + subtopic; }
    qint64 delivered() const { return m_delivered; }
    qint64 dropped() const { return m_dropped; }
    qsizetype waiting() const { return qsizetype(m_queue.size() + m_inFlight.size()); }
    bool isConnected() const { return m_connected; }

signals:
    void readingDelivered(qint64 delivered);
    void connectionChanged(bool connected, const QString &reason);
    void finished();

private:
    struct Message
    {
        QString topic;
        QByteArray payload;
        bool retained = false;
        bool reading = true;
        qint64 order = 0; // readings in the order they were handed over
    };

    void onConnected(int code);
    void onDisconnected(const QString &reason);
    void onAcknowledged(int mid);
    void sendWaiting();
    bool sendOne(const Message &message);
    void endIfDone();

    static void connectCallback(mosquitto *, void *self, int code);
    static void disconnectCallback(mosquitto *, void *self, int code);
    static void publishCallback(mosquitto *, void *self, int mid);

    BrokerAddress m_broker;
    mosquitto *m_client = nullptr;
    std::deque<Message> m_queue;
    std::map<int, Message> m_inFlight; // by message id, until the broker's acknowledgement
    std::deque<Message> m_retained;
    qsizetype m_bound = kDefaultBound;
    qint64 m_delivered = 0;
    qint64 m_dropped = 0;
    qint64 m_handedOver = 0;
    bool m_connected = false;
    bool m_saidDown = false;
    bool m_finishing = false;
    bool m_finished = false;
    int m_offlineMid = -1;
};

} // namespace lux::ctl
