#include "framepacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

FramePacer::FramePacer(QWidget *window, int gatherMs, int frameMs)
    : QObject(window), m_window(window), m_timer(new QTimer(this)), m_gatherMs(gatherMs), m_frameMs(frameMs)
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &FramePacer::paintNow);
    window->installEventFilter(this);
}

FramePacer *FramePacer::install(QWidget *window)
{
    const QScreen *screen = window->screen();
    const qreal hz = screen && screen->refreshRate() >= 24 ? screen->refreshRate() : 60;
    const int frameMs = std::max(1, int(std::floor(1000 / hz)));
    return new FramePacer(window, std::max(1, frameMs / 2), frameMs);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_passing)
        return QObject::eventFilter(watched, event);
    // The window's paint manager asks once and waits for its paint; the one held back answers
    // every change made meanwhile.
    if (!m_timer->isActive()) {
        const qint64 sincePaint = m_sincePaint.isValid() ? m_sincePaint.elapsed() : m_frameMs;
        m_timer->start(int(std::max<qint64>(m_gatherMs, m_frameMs - sincePaint)));
    }
    return true;
}

void FramePacer::paintNow()
{
    m_passing = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_passing = false;
    m_sincePaint.start();
}
