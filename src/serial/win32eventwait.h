#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include <windows.h>

// A Windows event waited for by the system's thread pool and heard on the thread that made the
// wait, one notice per arm(). Unlike QWinEventNotifier it may be destroyed while its event is
// being set: the destructor shuts the wait down before it waits for the callbacks, so none can
// run after it returns. (Wine's thread pool may still call back a wait that was disarmed just as
// its event was set; QWinEventNotifier waits for callbacks only while it thinks itself armed.)
class Win32EventWait
{
public:
    Win32EventWait(HANDLE event, std::function<void()> onSignaled);
    ~Win32EventWait();
    Win32EventWait(const Win32EventWait &) = delete;
    Win32EventWait &operator=(const Win32EventWait &) = delete;

    // One notice when the event is set, at once if it is set now.
    void arm();
    // No notice until arm(); one already on its way is dropped.
    void disarm();
    bool isArmed() const { return m_armed; }

private:
    static void CALLBACK signaled(PTP_CALLBACK_INSTANCE instance, void *context, PTP_WAIT wait,
                                  TP_WAIT_RESULT result);
    void hear();

    HANDLE m_event;
    std::function<void()> m_onSignaled;
    // Notices are posted to it; deleted last, with any notice still queued.
    std::unique_ptr<QObject> m_receiver;
    TP_CALLBACK_ENVIRON m_environment;
    PTP_CLEANUP_GROUP m_group = nullptr;
    PTP_WAIT m_wait = nullptr;
    bool m_armed = false;
};
