#include "parametersteps.h"

#include "link/replies.h"
#include "master/modbusmaster.h"

namespace lux {

bool SensorRead::complete() const
{
    for (const StepOutcome &row : rows)
        if (!row.answered())
            return false;
    return !askedAddress || (address.answered() && values.address);
}

bool ApplyReport::allVerified() const
{
    return addressVerified && std::find(verified.begin(), verified.end(), false) == verified.end();
}

ParameterSteps::ParameterSteps(ModbusMaster &master, QObject *parent) : QObject(parent), m_master(master), m_pending(master)
{
    connect(&m_master, &ModbusMaster::exchangeEnded, this, &ParameterSteps::onEnded);
}

ParameterSteps::~ParameterSteps() = default;

void ParameterSteps::readAll(quint8 station, bool withAddress, bool followAddress)
{
    m_followAddress = followAddress;
    m_read = SensorRead{};
    m_read.station = station;
    m_read.askedAddress = withAddress;
    std::vector<Item> items;
    if (withAddress)
        items.push_back({ PlannedRequest{ PlannedRequest::Step::ReadParameter, -1, readAddress() }, RequestKind::AddressRead, true });
    for (int row = 0; row < kParameterCount; ++row)
        items.push_back({ PlannedRequest{ PlannedRequest::Step::ReadParameter, row, parameterRead(station, row, m_readFunction) },
                          RequestKind::ParameterRead, false });
    start(Job::Read, std::move(items));
}

void ParameterSteps::apply(quint8 station, const SensorValues &before, const Profile &profile)
{
    m_report = ApplyReport{};
    m_report.station = station;
    m_report.before = before;
    m_report.profile = profile;
    std::vector<Item> items;
    for (const PlannedRequest &planned : applyPlan(station, before, profile, m_readFunction)) {
        const RequestKind kind = planned.step == PlannedRequest::Step::WriteParameter ? RequestKind::ParameterWrite
            : planned.step == PlannedRequest::Step::ChangeAddress                     ? RequestKind::AddressChange
                                                                                      : RequestKind::ParameterRead;
        items.push_back({ planned, kind, false });
    }
    start(Job::Apply, std::move(items));
}

void ParameterSteps::start(Job job, std::vector<Item> items)
{
    cancel();
    m_job = job;
    m_busy = true;
    m_items = std::move(items);
    m_next = 0;
    sendNext();
}

void ParameterSteps::cancel()
{
    m_pending.cancel();
    m_busy = false;
    m_job = Job::None;
    m_items.clear();
}

void ParameterSteps::sendNext()
{
    if (!m_busy)
        return;
    if (m_next >= m_items.size())
        return finish();
    const Item &item = m_items[m_next];
    // Refused: a read to the broadcast address; nothing more can be asked.
    if (!m_pending.send(item.kind, item.planned.request.frame()))
        finish();
}

void ParameterSteps::onEnded(const Exchange &exchange)
{
    if (!m_pending.ends(exchange))
        return;
    const Item item = m_items[m_next++];
    take(item, exchange);
    emit exchangeEnded(exchange);
    // The next request from the event loop: never from inside the master's own publishing.
    QMetaObject::invokeMethod(this, &ParameterSteps::sendNext, Qt::QueuedConnection);
}

void ParameterSteps::take(const Item &item, const Exchange &exchange)
{
    const StepOutcome outcome{ exchange.outcome, exchange.exceptionCode };
    const int row = item.planned.row;
    const bool answered = exchange.outcome == Outcome::Answered;
    if (m_job == Job::Read) {
        if (item.addressRead) {
            m_read.address = outcome;
            if (answered && !exchange.registers.isEmpty() && exchange.registers.first() <= 0xFF)
                m_read.values.address = quint8(exchange.registers.first());
            // The parameters are then read where the sensor said it listens.
            if (m_followAddress && m_read.values.address && *m_read.values.address != 0) {
                m_read.station = *m_read.values.address;
                for (std::size_t later = m_next; later < m_items.size(); ++later)
                    m_items[later].planned.request = parameterRead(m_read.station, m_items[later].planned.row, m_readFunction);
            }
            return;
        } else {
            m_read.rows[std::size_t(row)] = outcome;
            if (answered && !exchange.registers.isEmpty())
                m_read.values.words[std::size_t(row)] = exchange.registers.first();
        }
        // A sensor that is not there costs one timeout, not four.
        if (exchange.outcome == Outcome::Unanswered || exchange.outcome == Outcome::Disconnected)
            m_next = m_items.size();
        return;
    }
    switch (item.planned.step) {
    case PlannedRequest::Step::WriteParameter:
        m_report.writes[std::size_t(row)] = outcome;
        break;
    case PlannedRequest::Step::ChangeAddress:
        m_report.addressChange = outcome;
        if (answered) {
            m_report.station = quint8(item.planned.request.word);
        } else {
            // The sensor kept its address: read back where it still answers.
            for (std::size_t later = m_next; later < m_items.size(); ++later)
                m_items[later].planned.request.station = m_report.station;
        }
        break;
    case PlannedRequest::Step::ReadParameter:
        m_report.reads[std::size_t(row)] = outcome;
        if (answered && !exchange.registers.isEmpty())
            m_report.after.words[std::size_t(row)] = exchange.registers.first();
        break;
    }
}

void ParameterSteps::finish()
{
    const Job job = m_job;
    m_busy = false;
    m_job = Job::None;
    m_items.clear();
    if (job == Job::Read) {
        emit readFinished(m_read);
        return;
    }
    ApplyReport &r = m_report;
    for (std::size_t row = 0; row < std::size_t(kParameterCount); ++row) {
        const bool refused = r.writes[row].sent() && !r.writes[row].answered();
        r.verified[row] = !refused && r.reads[row].answered() && r.after.words[row] == r.profile.words[row];
    }
    // An answer at the station the address change gave (or the profile names) proves the address.
    const bool readBack = std::any_of(r.reads.begin(), r.reads.end(), [](const StepOutcome &o) { return o.answered(); });
    if (r.addressChange.sent())
        r.addressVerified = r.addressChange.answered() && readBack;
    else
        r.addressVerified = !r.profile.address || (*r.profile.address == r.station && readBack);
    r.after.address = readBack ? std::optional<quint8>(r.station) : std::nullopt;
    emit applyFinished(r);
}

} // namespace lux
