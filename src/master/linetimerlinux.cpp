// The line timer on a timerfd, which the event loop watches like any descriptor.
#include "linetimer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <sys/timerfd.h>
#include <unistd.h>

struct LineTimer::Clock
{
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
    QTimer *fallback = nullptr; // where no timerfd could be made
};

LineTimer::LineTimer(QObject *parent) : QObject(parent), m_clock(std::make_unique<Clock>())
{
    m_clock->fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_clock->fd >= 0) {
        m_clock->notifier = new QSocketNotifier(m_clock->fd, QSocketNotifier::Read, this);
        connect(m_clock->notifier, &QSocketNotifier::activated, this, [this] {
            // Nothing to read: the timer was set again after this wake-up was due.
            quint64 expirations = 0;
            if (::read(m_clock->fd, &expirations, sizeof expirations) == ssize_t(sizeof expirations))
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
    // A zero it_value disarms a timerfd: the shortest wait is one nanosecond.
    const long long ns = std::max<long long>(1, std::chrono::nanoseconds(wait).count());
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
