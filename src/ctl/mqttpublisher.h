#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <map>
#include <mutex>
#include <vector>
#include <optional>

struct mosquitto;
struct mosquitto_message;

namespace lux::ctl {

// Where readings go: mqtt://HOST[:PORT][/PREFIX] (1883) or mqtts://HOST[:PORT][/PREFIX] (TLS, 8883);
// the prefix is "luxtool" unless the path gives one.
struct BrokerAddress
{
    QString host;
    quint16 port = 1883;
    QString prefix = QStringLiteral("luxtool");
    bool tls = false;
};
std::optional<BrokerAddress> parseBrokerUrl(const QString &url, QString *error = nullptr);

// How the publisher proves itself to the broker and checks the broker, all through libmosquitto.
struct BrokerCredentials
{
    QString caFile;    // empty with TLS: the system's certificate authorities
    QString certFile;  // with keyFile: a client certificate (mutual TLS)
    QString keyFile;
    QString user;      // empty: no login
    QByteArray password;
    bool insecure = false; // TLS without the host name check (the certificate chain is still checked)
};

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

    static constexpr int kKeepAliveSeconds = 60;

    MqttPublisher(const BrokerAddress &broker, const BrokerCredentials &credentials, QObject *parent = nullptr);
    ~MqttPublisher() override;

    void setBound(qsizetype bound) { m_bound = bound; }
    void setRetainReadings(bool retain) { m_retainReadings = retain; }
    // Seconds without a word from the broker before a ping, and as many again before the
    // connection is taken for dead; before start().
    void setKeepAlive(int seconds) { m_keepAliveSeconds = seconds; }
    // A retained message kept here and sent on every connection before any reading (discovery
    // configurations, a station's availability); a topic set again replaces its payload and goes
    // out at once when the broker is there.
    void setRetained(const QString &topic, const QByteArray &payload);
    // Topics told "offline" (retained) at a clean exit, before PREFIX/status.
    void addOfflineAtExit(const QString &topic) { m_offlineAtExit.push_back(topic); }
    // A topic whose "online" sends every retained message again (Home Assistant's birth message).
    void setBirthTopic(const QString &topic) { m_birthTopic = topic; }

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
    // The first connection was refused for good (login, authorisation, the broker's certificate):
    // retrying cannot help, the run should end.
    void refused(const QString &reason);
    // A broker reached again refused the login or its certificate failed: retried with the usual
    // back-off; said once per reason while the outage lasts.
    void refusedForNow(const QString &reason);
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

    bool configure(QString *error);
    void onConnected(int code);
    void onDisconnected(int code, const QString &reason);
    void onAcknowledged(int mid);
    void onMessage(const QString &topic, const QByteArray &payload);
    void onTlsFailure(const QString &reason);
    void refuse(const QString &reason);
    void sendWaiting();
    void sendRetained();
    bool sendOne(const Message &message);
    void endIfDone();
    void endNow();

    static void connectCallback(mosquitto *, void *self, int code);
    static void disconnectCallback(mosquitto *, void *self, int code);
    static void publishCallback(mosquitto *, void *self, int mid);
    static void messageCallback(mosquitto *, void *self, const mosquitto_message *message);
    static void logCallback(mosquitto *, void *self, int level, const char *text);

    BrokerAddress m_broker;
    BrokerCredentials m_credentials;
    mosquitto *m_client = nullptr;
    std::deque<Message> m_queue;
    std::map<int, Message> m_inFlight; // by message id, until the broker's acknowledgement
    std::vector<Message> m_retained;   // one per topic, in the order first set
    std::vector<QString> m_offlineAtExit;
    QString m_birthTopic;
    std::vector<int> m_exitMids; // the exit's "offline" messages not yet acknowledged
    bool m_retainReadings = false;
    int m_keepAliveSeconds = kKeepAliveSeconds;
    bool m_everConnected = false;
    qsizetype m_bound = kDefaultBound;
    qint64 m_delivered = 0;
    qint64 m_dropped = 0;
    qint64 m_handedOver = 0;
    bool m_connected = false;
    bool m_saidDown = false;
    QString m_saidRefusal; // in this outage
    bool m_finishing = false;
    bool m_finished = false;
    bool m_exitSent = false;
    std::mutex m_tlsMutex;
    QString m_tlsError; // the last TLS failure libmosquitto logged, on its own thread
};

} // namespace lux::ctl
