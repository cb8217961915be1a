#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <algorithm>
#include <QObject>
#include <QTest>

// Waits until the event loop has made `passes` full passes. Each pass delivers the events posted
// before it and polls every descriptor, so whatever a pass would bring (a queued signal, a
// notifier on a failing device) has come by then, however slow the machine. A check that
// something did NOT happen follows this, never a fixed time.
inline bool passEventLoop(int passes = 20)
{
    struct Steps : QObject
    {
        int left = 0;
        void step()
        {
            // Queued from a queued call, it runs on the next pass, not on this one.
            if (--left > 0)
                QMetaObject::invokeMethod(this, &Steps::step, Qt::QueuedConnection);
        }
    } steps; // calls still queued go with it, should the wait give up
    steps.left = passes;
    QMetaObject::invokeMethod(&steps, &Steps::step, Qt::QueuedConnection);
    return QTest::qWaitFor([&] { return steps.left == 0; }, 30000);
}

// Runs the event loop until `done` holds, waking for each event rather than polling on a fixed
// step; false after timeoutMs.
template <typename Predicate>
inline bool spinUntil(Predicate done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::max<qint64>(1, deadline.remainingTime())));
    }
    return true;
}
