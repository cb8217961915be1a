#pragma once

#include "ctlcommand.h"
#include "ctloutput.h"
#include "link/busplan.h"
#include "link/exchange.h"
#include "link/profile.h"

#include <QHash>
#include <QObject>

#include <memory>

class ByteTransport;
class CsvRecorder;
class SensorScanner;
class QTimer;

namespace lux {
class ModbusMaster;
class ParameterSteps;
class Commissioner;
struct SensorRead;
struct CommissionedSensor;
}

namespace lux::ctl {

class MqttPublisher;

// One run of luxctl: opens the connection, asks through the line's master, writes every ended
// exchange to standard output (and the CSV, and the broker), and ends with the exit status.
class Session : public QObject
{
    Q_OBJECT
public:
    Session(const Invocation &run, const QString &settingsDir, QObject *parent = nullptr);
    ~Session() override;

    // Opens the connection and sends the first request; finished() follows, also on failure.
    void start();
    // Ctrl-C or SIGTERM: nothing new is asked; the exchange on the line ends, the CSV is closed
    // whole, the broker is told "offline".
    void stop();

signals:
    void finished(int status);

private:
    bool openConnection();
    void connectToGateway();
    void makeMaster();
    void startCommand();
    bool runsOn() const;
    void startScan();
    void sendMeasurement(int station);
    void ask(lux::RequestKind kind, const QByteArray &frame, const Decoded &decoded);
    void sendRound();
    void onTick();
    void onEnded(const lux::Exchange &exchange);
    void report(const lux::Exchange &exchange, const Decoded &decoded);
    void afterExchange();
    int exchangeStatus(const lux::Exchange &exchange) const;
    void finishWhenIdle();
    void end(int status);
    bool startPublisher();
    void recordAvailability(int station, bool answered);
    bool startCsv();
    void fail(const QString &reason);
    bool loadProfile();
    void startProfile();
    void onProfileRead(const lux::SensorRead &read);
    void startCommission();
    void onCommissioned(const lux::CommissionedSensor &sensor);
    void startBusCheck();
    void checkNextStation();

    Invocation m_run;
    QString m_dir;
    std::unique_ptr<ByteTransport> m_transport;
    std::unique_ptr<ModbusMaster> m_master;
    std::unique_ptr<CsvRecorder> m_recorder;
    std::unique_ptr<MqttPublisher> m_publisher;
    std::unique_ptr<SensorScanner> m_scanner;
    std::unique_ptr<ParameterSteps> m_steps;
    Profile m_profile; // profile diff and apply, commission, bus --check: the file's
    bool m_hasProfile = false;
    QString m_portLabel; // the port, device or gateway, as the commissioning record names it
    std::unique_ptr<Commissioner> m_commissioner;
    int m_commissionStatus = 0;
    int m_lastNotice = -1;
    qsizetype m_checkIndex = 0; // bus --check: the station being compared
    QTimer *m_tick = nullptr;
    QTimer *m_giveUp = nullptr; // publish --count: how long the broker may stay away
    QString m_mqttDownReason;

    QHash<quint64, Decoded> m_asked; // what each request of this run asked, by the master's id
    int m_status = 0;
    qint64 m_exchanges = 0; // ended exchanges (watch, listen, bus) or readings taken (publish)
    bool m_tickDue = false;
    bool m_stopping = false;
    bool m_ended = false;
    bool m_csvToStdout = false;
    QString m_lostReason;
    bool m_started = false;
    BusPlan m_plan; // the rounds of watch, bus and publish
};

} // namespace lux::ctl
