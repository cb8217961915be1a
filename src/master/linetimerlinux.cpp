// The line timer on a timerfd, which the event loop watches like any descriptor. It wakes a
// little before the deadline and waits the rest on the clock: a thread's wake-up comes late by
// the machine's load (here 90-200 us at the median), and a request written that much after its
// gap is time the line stands idle.
#include "linetimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {
// How long before the deadline the descriptor wakes the thread; at most this is spent watching the
// clock per start.
constexpr std::chrono::microseconds kEarlyWake{ 250 };
using Steady = std::chrono::steady_clock;
} // namespace

struct LineTimer::Clock
{
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer *fallback = nullptr; // where no timerfd could be made
    Steady::time_point deadline;
};

LineTimer::LineTimer(QObject *parent) : QObject(parent), m_clock(std::make_unique<Clock>())
{
    m_clock->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_clock->fd >= 0) {
        m_clock->notifier = new QSocketNotifier(m_clock->fd, QSocketNotifier::Read, this);
        connect(m_clock->notifier, &QSocketNotifier::activated, this, [this] {
            // Nothing to read: the timer was set again after this wake-up was due.
            quint64 expirations = 0;
            if (::read(m_clock->fd, &expirations, sizeof expirations) != ssize_t(sizeof expirations))
                return;
            while (Steady::now() < m_clock->deadline) {
            }
            fire();
        });
    } else {
        m_clock->fallback = new QTimer(this);
        m_clock->fallback->setSingleShot(true);
        m_clock->fallback->setTimerType(Qt::PreciseTimer);
        connect(m_clock->fallback, &QTimer::timeout, this, &LineTimer::fire);
    }
}

LineTimer::~LineTimer()
{
    if (m_clock->fd >= 0)
        ::close(m_clock->fd);
}

void LineTimer::start(std::chrono::microseconds wait)
{
    m_active = true;
    if (m_clock->fd < 0) {
        m_clock->fallback->start(int((wait.count() + 999) / 1000));
        return;
    }
    m_clock->deadline = Steady::now() + wait;
    // A zero it_value disarms a timerfd: the shortest wait is one nanosecond.
    const long long ns = std::max<long long>(1, std::chrono::nanoseconds(wait - kEarlyWake).count());
    itimerspec spec{};
    spec.it_value.tv_sec = time_t(ns / 1'000'000'000);
    spec.it_value.tv_nsec = long(ns % 1'000'000'000);
    ::timerfd_settime(m_clock->fd, 0, &spec, nullptr);
}

void LineTimer::stop()
{
    m_active = false;
    if (m_clock->fd < 0) {
        m_clock->fallback->stop();
        return;
    }
    const itimerspec off{};
    ::timerfd_settime(m_clock->fd, 0, &off, nullptr);
}

void LineTimer::fire()
{
    if (!std::exchange(m_active, false))
        return; // stopped after it had already expired
    emit timeout();
}
