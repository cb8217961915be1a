#include "win32eventwait.h"

#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcEventWait, "lux.serial.eventwait", QtWarningMsg)

Win32EventWait::Win32EventWait(HANDLE event, std::function<void()> onSignaled)
    : m_event(event), m_onSignaled(std::move(onSignaled)), m_receiver(std::make_unique<QObject>())
{
    InitializeThreadpoolEnvironment(&m_environment);
    m_group = CreateThreadpoolCleanupGroup();
    if (m_group)
        SetThreadpoolCallbackCleanupGroup(&m_environment, m_group, nullptr);
    m_wait = CreateThreadpoolWait(&Win32EventWait::signaled, this, &m_environment);
    if (!m_wait)
        qCWarning(lcEventWait) << "CreateThreadpoolWait failed:" << GetLastError();
}

Win32EventWait::~Win32EventWait()
{
    m_armed = false;
    if (m_group) {
        // Shut down first, then wait: no callback starts after this returns, late or not.
        CloseThreadpoolCleanupGroupMembers(m_group, TRUE, nullptr);
        CloseThreadpoolCleanupGroup(m_group);
    } else if (m_wait) {
        SetThreadpoolWait(m_wait, nullptr, nullptr);
        WaitForThreadpoolWaitCallbacks(m_wait, TRUE);
        CloseThreadpoolWait(m_wait);
    }
    DestroyThreadpoolEnvironment(&m_environment);
}

void Win32EventWait::arm()
{
    if (!m_wait)
        return;
    m_armed = true;
    SetThreadpoolWait(m_wait, m_event, nullptr);
}

void Win32EventWait::disarm()
{
    if (!m_armed)
        return;
    m_armed = false;
    if (m_wait)
        SetThreadpoolWait(m_wait, nullptr, nullptr);
}

void CALLBACK Win32EventWait::signaled(PTP_CALLBACK_INSTANCE, void *context, PTP_WAIT, TP_WAIT_RESULT)
{
    auto *self = static_cast<Win32EventWait *>(context);
    // On a thread of the pool: only a post, heard on the thread that owns the receiver.
    QMetaObject::invokeMethod(self->m_receiver.get(), [self] { self->hear(); }, Qt::QueuedConnection);
}

void Win32EventWait::hear()
{
    // A notice of a wait disarmed since, or one more than an arm asked for.
    if (!m_armed)
        return;
    m_armed = false;
    m_onSignaled();
}
