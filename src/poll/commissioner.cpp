#include "commissioner.h"

#include "link/replies.h"
#include "link/requests.h"
#include "master/modbusmaster.h"

#include <QDateTime>
#include <QTimer>

namespace lux {
namespace {

constexpr quint8 kFirstMeasurementRegister = 0;
constexpr quint8 kMeasurementRegisters = 3;

} // namespace

Commissioner::Commissioner(ModbusMaster &master, QObject *parent)
    : QObject(parent), m_master(master), m_steps(master), m_poll(new QTimer(this)), m_pending(master)
{
    m_poll->setSingleShot(true);
    connect(m_poll, &QTimer::timeout, this, &Commissioner::poll);
    connect(&m_master, &ModbusMaster::exchangeEnded, this, &Commissioner::onEnded);
    connect(&m_steps, &ParameterSteps::exchangeEnded, this, &Commissioner::exchangeEnded);
    connect(&m_steps, &ParameterSteps::readFinished, this, [this](const SensorRead &read) {
        if (m_state != State::Reading)
            return;
        m_sensor.before = read.values;
        m_sensor.before.address = m_sensor.newAddress;
        if (!read.complete() && !m_settings.profile)
            return fail(tr("参数未能读出"));
        if (!m_settings.profile) {
            m_sensor.after = m_sensor.before;
            m_sensor.verified = true;
            return complete();
        }
        m_state = State::Applying;
        Profile profile = *m_settings.profile;
        profile.address.reset();
        m_steps.apply(m_sensor.newAddress, m_sensor.before, profile);
    });
    connect(&m_steps, &ParameterSteps::applyFinished, this, [this](const ApplyReport &report) {
        if (m_state != State::Applying)
            return;
        m_sensor.after = report.after;
        m_sensor.verified = report.allVerified();
        if (!m_sensor.verified)
            m_sensor.failure = tr("配置未通过回读校验");
        complete();
    });
}

Commissioner::~Commissioner() = default;

void Commissioner::start(const Settings &settings)
{
    stop();
    m_settings = settings;
    m_next = settings.firstAddress;
    m_done = 0;
    m_given = settings.givenBefore;
    m_steps.setReadFunction(settings.readFunction);
    waitForNext();
}

void Commissioner::stop()
{
    const bool wasRunning = m_state != State::Idle;
    m_poll->stop();
    m_steps.cancel();
    m_pending.cancel();
    m_state = State::Idle;
    if (wasRunning)
        emit finished();
}

void Commissioner::waitForNext()
{
    m_state = State::Waiting;
    m_sensor = CommissionedSensor{};
    m_waitStartedMs = QDateTime::currentMSecsSinceEpoch();
    emit notice(Notice::Waiting, m_next, 0);
    poll();
}

void Commissioner::poll()
{
    if (m_state == State::Waiting)
        ask(RequestKind::AddressRead, readAddress().frame());
}

void Commissioner::ask(RequestKind kind, const QByteArray &frame)
{
    m_pending.send(kind, frame);
}

void Commissioner::onEnded(const Exchange &exchange)
{
    if (!m_pending.ends(exchange))
        return;
    emit exchangeEnded(exchange);
    // The next step from the event loop, never from inside the master's publishing.
    QMetaObject::invokeMethod(this, [this, exchange] { onAnswer(exchange); }, Qt::QueuedConnection);
}

void Commissioner::onAnswer(const Exchange &exchange)
{
    const bool answered = exchange.outcome == Outcome::Answered;
    switch (m_state) {
    case State::Idle:
    case State::Reading:
    case State::Applying:
        return;
    case State::Waiting: {
        const int waited = int((QDateTime::currentMSecsSinceEpoch() - m_waitStartedMs) / 1000);
        const std::optional<quint8> address = answered && !exchange.registers.isEmpty() && exchange.registers.first() <= 0xFF
            ? std::optional<quint8>(quint8(exchange.registers.first()))
            : std::nullopt;
        if (exchange.outcome == Outcome::Garbled || exchange.outcome == Outcome::Mismatched || (answered && !address)) {
            emit notice(Notice::TwoSensors, m_next, waited);
        } else if (address && m_given.contains(*address)) {
            emit notice(Notice::StillConnected, *address, waited);
        } else if (address) {
            m_sensor.oldAddress = *address;
            emit notice(Notice::Found, *address, waited);
            return tryAddress();
        } else {
            emit notice(Notice::Waiting, m_next, waited);
        }
        m_poll->start(m_settings.pollMs);
        return;
    }
    case State::CheckingFree:
        if (answered) {
            emit notice(Notice::AddressTaken, m_next, 0);
            ++m_next;
            return tryAddress();
        }
        if (exchange.outcome != Outcome::Unanswered)
            return fail(tr("无法检查地址 %1").arg(m_next));
        return changeAddress();
    case State::ChangingAddress:
        if (!answered)
            return fail(tr("地址修改未得到确认"));
        m_given.insert(m_sensor.newAddress);
        emit notice(Notice::AddressGiven, m_sensor.newAddress, 0);
        return confirm();
    case State::Confirming:
        if (!answered)
            return fail(tr("新地址上没有测量应答"));
        for (int slot = 0; slot < int(m_sensor.reading.size()) && slot < exchange.registers.size(); ++slot)
            m_sensor.reading[std::size_t(slot)] = measuredValue(slot, exchange.registers[slot]).text;
        m_state = State::Reading;
        m_steps.readAll(m_sensor.newAddress, false);
        return;
    }
}

void Commissioner::tryAddress()
{
    while (m_next <= kHighestAssignedAddress && m_given.contains(m_next))
        ++m_next;
    if (m_next > kHighestAssignedAddress) {
        emit notice(Notice::NoAddressLeft, m_next, 0);
        return stop();
    }
    m_sensor.newAddress = quint8(m_next);
    // The sensor found is at its own address already: nothing else can answer there.
    if (!m_settings.checkBus || m_next == m_sensor.oldAddress)
        return changeAddress();
    m_state = State::CheckingFree;
    ask(RequestKind::Measurement, readRegisters(quint8(m_next), m_settings.readFunction, kFirstMeasurementRegister, kMeasurementRegisters).frame());
}

void Commissioner::changeAddress()
{
    m_sensor.newAddress = quint8(m_next);
    if (m_sensor.newAddress == m_sensor.oldAddress) {
        m_given.insert(m_sensor.newAddress);
        emit notice(Notice::AddressGiven, m_sensor.newAddress, 0);
        return confirm();
    }
    m_state = State::ChangingAddress;
    ask(RequestKind::AddressChange, lux::changeAddress(m_sensor.oldAddress, m_sensor.newAddress).frame());
}

void Commissioner::confirm()
{
    m_state = State::Confirming;
    ask(RequestKind::Measurement,
        readRegisters(m_sensor.newAddress, m_settings.readFunction, kFirstMeasurementRegister, kMeasurementRegisters).frame());
}

void Commissioner::fail(const QString &reason)
{
    m_sensor.failure = reason;
    m_sensor.verified = false;
    m_sensor.at = QDateTime::currentDateTimeUtc();
    m_sensor.port = m_settings.port;
    m_sensor.note = m_settings.note;
    emit sensorDone(m_sensor);
    waitForNext();
}

void Commissioner::complete()
{
    m_sensor.at = QDateTime::currentDateTimeUtc();
    m_sensor.port = m_settings.port;
    m_sensor.note = m_settings.note;
    ++m_done;
    m_next = m_sensor.newAddress + 1;
    emit sensorDone(m_sensor);
    if (m_settings.count > 0 && m_done >= m_settings.count)
        return stop();
    waitForNext();
}

} // namespace lux
