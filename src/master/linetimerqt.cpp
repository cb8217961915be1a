// The line timer where no finer clock is wired in: a precise Qt timer, rounded up to the
// millisecond so the silence is never cut short.
#include "linetimer.h"

#include <QTimer>

#include <utility>

struct LineTimer::Clock
{
    QTimer *timer = nullptr;
};

LineTimer::LineTimer(QObject *parent) : QObject(parent), m_clock(std::make_unique<Clock>())
{
    m_clock->timer = new QTimer(this);
    m_clock->timer->setSingleShot(true);
    m_clock->timer->setTimerType(Qt::PreciseTimer);
    connect(m_clock->timer, &QTimer::timeout, this, &LineTimer::fire);
}

LineTimer::~LineTimer() = default;

void LineTimer::start(std::chrono::microseconds wait)
{
    m_active = true;
    m_clock->timer->start(int((wait.count() + 999) / 1000));
}

void LineTimer::stop()
{
    m_active = false;
    m_clock->timer->stop();
}

void LineTimer::fire()
{
    if (!std::exchange(m_active, false))
        return;
    emit timeout();
}
