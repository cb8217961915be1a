#pragma once

#include "parametersteps.h"

#include "link/commissionedsensor.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

class QTimer;

namespace lux {

class ModbusMaster;

// The guided address assignment, one sensor at a time: waits for a sensor to answer the address
// read, gives it the next free address, checks it measures there, applies the profile with every
// value read back, and waits for the next one. Widget-free: the window and luxctl show its steps.
class Commissioner : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        int firstAddress = 1;
        bool checkBus = false;          // skip addresses another sensor on the line answers
        std::optional<Profile> profile; // its address, if any, is not used: each sensor gets the next
        QString port;                   // for the record
        QString note;                   // for the record
        int count = 0;                  // sensors to commission, 0: until stopped
        int pollMs = 1000;              // the address read while waiting
        quint8 readFunction = 0x03;
        // Addresses given before (in the record): a sensor answering there is one done already.
        QSet<int> givenBefore;
    };

    enum class Notice : quint8 {
        Waiting,        // connect only the next sensor; nothing answers yet
        TwoSensors,     // the address read came back garbled: more than one sensor is connected
        StillConnected, // the sensor just commissioned answers: swap it for the next one
        AddressTaken,   // another sensor answers at the address; the next one is tried
        NoAddressLeft,  // every address up to 35 is taken or given
        Found,          // a sensor answered the address read at `address`
        AddressGiven,   // its address is now `address`
    };

    explicit Commissioner(ModbusMaster &master, QObject *parent = nullptr);
    ~Commissioner() override;

    void start(const Settings &settings);
    void stop();
    bool isRunning() const { return m_state != State::Idle; }
    int nextAddress() const { return m_next; }
    int done() const { return m_done; }
    void setNote(const QString &note) { m_settings.note = note; }

signals:
    void notice(lux::Commissioner::Notice notice, int address, int waitedSeconds);
    // One sensor done, commissioned or failed (then `failure` says why; the next try waits again).
    void sensorDone(const lux::CommissionedSensor &sensor);
    // Every exchange of the steps, for a trace.
    void exchangeEnded(const lux::Exchange &exchange);
    // count sensors done, or stopped.
    void finished();

private:
    enum class State : quint8 { Idle, Waiting, CheckingFree, ChangingAddress, Confirming, Reading, Applying };

    void poll();
    void ask(RequestKind kind, const QByteArray &frame);
    void onEnded(const Exchange &exchange);
    void onAnswer(const Exchange &exchange);
    void tryAddress();
    void changeAddress();
    void confirm();
    void fail(const QString &reason);
    void complete();
    void waitForNext();

    ModbusMaster &m_master;
    ParameterSteps m_steps;
    QTimer *m_poll = nullptr;
    Settings m_settings;
    State m_state = State::Idle;
    int m_next = 1;
    int m_done = 0;
    QSet<int> m_given; // addresses given in this run
    CommissionedSensor m_sensor;
    qint64 m_waitStartedMs = 0;

    PendingRequest m_pending;
};

} // namespace lux
