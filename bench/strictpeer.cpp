#include "strictpeer.h"

#include "link/crc16.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <chrono>
#include <cmath>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr qsizetype kRequestLength = 8;
// Idle this long, the peer sleeps in poll() until the next byte instead of watching.
constexpr auto kWatchFor = std::chrono::milliseconds(200);

double msOf(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::chrono::nanoseconds characters(double count, int baud)
{
    return std::chrono::nanoseconds(std::llround(count * 10 * 1e9 / baud));
}

} // namespace

StrictPeer::StrictPeer(const QString &dir, int port, int baud, bool lineTime, int stations)
    : m_baud(baud), m_lineTime(lineTime), m_stations(stations)
{
    m_far = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_far < 0 || ::grantpt(m_far) != 0 || ::unlockpt(m_far) != 0)
        return;
    const QString slave = QString::fromLocal8Bit(::ptsname(m_far));
    m_near = ::open(::ptsname(m_far), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw{};
    ::tcgetattr(m_near, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_near, TCSANOW, &raw);
    m_link = QDir(dir).filePath(QStringLiteral("COM%1").arg(port));
    QFile::remove(m_link);
    m_linked = QFile::link(slave, m_link);
    m_thread = std::thread([this] { serve(); });
}

StrictPeer::~StrictPeer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_linked)
        QFile::remove(m_link);
    if (m_near >= 0)
        ::close(m_near);
    if (m_far >= 0)
        ::close(m_far);
}

StrictPeer::Figures StrictPeer::take()
{
    std::lock_guard guard(m_lock);
    m_restart = true;
    return std::exchange(m_figures, {});
}

void StrictPeer::serve()
{
    // 3.5 characters of 10 bits, 1.75 ms above 19200 baud, as every master here keeps.
    const auto gap = m_baud > 19200 ? std::chrono::nanoseconds(1'750'000) : characters(3.5, m_baud);
    QByteArray pending;
    Clock::time_point lastByte = Clock::now();
    Clock::time_point lastReply{};
    bool replied = false;
    char buffer[512];
    while (!m_stop) {
        const ssize_t got = ::read(m_far, buffer, sizeof buffer);
        const Clock::time_point now = Clock::now();
        if (got <= 0) {
            if (now - lastByte > kWatchFor) {
                pollfd fd{ m_far, POLLIN, 0 };
                ::poll(&fd, 1, 50);
            } else {
                // A master woken on this core runs at once rather than after the watcher's slice.
                sched_yield();
            }
            continue;
        }
        lastByte = now;
        if (m_restart.exchange(false))
            replied = false;
        pending.append(buffer, got);
        if (pending.size() < kRequestLength)
            continue;
        const QByteArray request = pending.first(kRequestLength);
        pending.clear();
        const int station = quint8(request[0]);
        const int function = quint8(request[1]);
        const int start = quint8(request[2]) << 8 | quint8(request[3]);
        const int count = quint8(request[4]) << 8 | quint8(request[5]);
        if (!lux::hasValidCrc(request) || station < 1 || station > m_stations || (function != 3 && function != 4)
            || count < 1 || count > 125)
            continue;
        if (replied) {
            std::lock_guard guard(m_lock);
            m_figures.turnaround.push_back(msOf(now - lastReply));
        }
        const quint16 values[] = { quint16(400 + 100 * station), 2345, 6000, 10130 };
        QByteArray reply;
        reply.append(char(station)).append(char(function)).append(char(2 * count));
        for (int i = start; i < start + count; ++i) {
            const quint16 value = i < 4 ? values[i] : 0;
            reply.append(char(value >> 8)).append(char(value & 0xFF));
        }
        lux::appendCrc(reply);
        const Clock::time_point due
            = now + gap + (m_lineTime ? characters(double(request.size() + reply.size()), m_baud) : Clock::duration::zero());
        // Watched on the clock, not slept: a sleeper's wake-up comes late by the machine's load.
        while (Clock::now() < due)
            sched_yield();
        [[maybe_unused]] const ssize_t sent = ::write(m_far, reply.constData(), size_t(reply.size()));
        lastReply = Clock::now();
        replied = true;
        std::lock_guard guard(m_lock);
        m_figures.late.push_back(msOf(lastReply - due));
    }
}
