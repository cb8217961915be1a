#include "framepacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

FramePacer::FramePacer(QWidget *window, int gatherMs)
    : QObject(window), m_window(window), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(gatherMs);
    connect(m_timer, &QTimer::timeout, this, &FramePacer::paintNow);
    window->installEventFilter(this);
}

FramePacer *FramePacer::install(QWidget *window)
{
    const QScreen *screen = window->screen();
    const qreal hz = screen && screen->refreshRate() >= 24 ? screen->refreshRate() : 60;
    return new FramePacer(window, std::max(1, int(500 / hz)));
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_passing)
        return QObject::eventFilter(watched, event);
    // The window's paint manager asks once and waits for its paint; the one held back answers
    // every change made meanwhile.
    if (!m_timer->isActive())
        m_timer->start();
    return true;
}

void FramePacer::paintNow()
{
    m_passing = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_passing = false;
}
