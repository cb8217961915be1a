#pragma once

#include "link/exchange.h"
#include "link/profile.h"
#include "pendingrequest.h"

#include <QObject>

#include <array>
#include <vector>

namespace lux {

class ModbusMaster;

// How one request of a step ended; Open where it was not sent.
struct StepOutcome
{
    Outcome outcome = Outcome::Open;
    quint8 exceptionCode = 0;

    bool sent() const { return outcome != Outcome::Open; }
    bool answered() const { return outcome == Outcome::Answered; }
};

struct SensorRead
{
    quint8 station = 0;
    SensorValues values;
    std::array<StepOutcome, kParameterCount> rows;
    bool askedAddress = false;
    StepOutcome address;

    // Every value asked for was answered.
    bool complete() const;
};

struct ApplyReport
{
    quint8 station = 0;      // where the sensor answered the read-back
    SensorValues before;
    Profile profile;
    SensorValues after;      // as read back
    std::array<StepOutcome, kParameterCount> writes; // Open: the value was already the profile's
    std::array<StepOutcome, kParameterCount> reads;
    StepOutcome addressChange; // Open: not asked for
    std::array<bool, kParameterCount> verified{};
    bool addressVerified = true; // an address change was answered and the read-back came from there

    bool allVerified() const;
};

// Reading a sensor's parameters and bringing it to a profile, through the line's master: one
// request at a time, each to its end, whatever other clients of the master ask meanwhile.
class ParameterSteps : public QObject
{
    Q_OBJECT
public:
    explicit ParameterSteps(ModbusMaster &master, QObject *parent = nullptr);
    ~ParameterSteps() override;

    // The four parameters of `station` and, with withAddress, first the address read. Once a
    // request goes unanswered the rest are not asked.
    // With followAddress, the parameters are read at the address the address read names.
    void readAll(quint8 station, bool withAddress, bool followAddress = false);
    // What differs written, the address changed last where the profile gives one, then every
    // parameter read back and compared.
    void apply(quint8 station, const SensorValues &before, const Profile &profile);
    // Nothing more is asked; the request on the line runs to its end unreported.
    void cancel();
    bool isBusy() const { return m_busy; }

    void setReadFunction(quint8 function) { m_readFunction = function; }

signals:
    // Every request of a step as it ended.
    void exchangeEnded(const lux::Exchange &exchange);
    void readFinished(const lux::SensorRead &read);
    void applyFinished(const lux::ApplyReport &report);

private:
    enum class Job { None, Read, Apply };
    struct Item
    {
        PlannedRequest planned;
        RequestKind kind = RequestKind::ParameterRead;
        bool addressRead = false;
    };

    void start(Job job, std::vector<Item> items);
    void sendNext();
    void onEnded(const Exchange &exchange);
    void take(const Item &item, const Exchange &exchange);
    void finish();

    ModbusMaster &m_master;
    quint8 m_readFunction = 0x03;
    bool m_followAddress = false;
    Job m_job = Job::None;
    bool m_busy = false;
    std::vector<Item> m_items;
    std::size_t m_next = 0;
    PendingRequest m_pending;
    SensorRead m_read;
    ApplyReport m_report;
};

} // namespace lux

Q_DECLARE_METATYPE(lux::SensorRead)
Q_DECLARE_METATYPE(lux::ApplyReport)
