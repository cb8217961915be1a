#include "rtuframer.h"

#include <algorithm>
#include <utility>

std::chrono::microseconds RtuFramer::silenceAt(int rate)
{
    const int bitsPerSecond = rate > 0 ? rate : 9600;
    // 3.5 characters x 10 bits, in microseconds, rounded up so the gap is never shorter.
    const qint64 micros = (35'000'000LL + bitsPerSecond - 1) / bitsPerSecond;
    return std::chrono::microseconds(std::max<qint64>(micros, 2000));
}

void RtuFramer::feed(QByteArrayView bytes, Clock::time_point at)
{
    if (bytes.isEmpty())
        return;
    if (receiving() && at - m_lastByte >= m_silence)
        closeFrame();
    // Past the longest frame the run is noise until the line falls silent.
    if (!m_overrun && m_current.size() + bytes.size() > kMaxFrame) {
        m_overrun = true;
        m_current.clear();
    }
    if (!m_overrun)
        m_current.append(bytes);
    m_lastByte = at;
}

std::vector<QByteArray> RtuFramer::takeFrames(Clock::time_point now)
{
    if (receiving() && now - m_lastByte >= m_silence)
        closeFrame();
    return std::exchange(m_ended, {});
}

std::optional<RtuFramer::Clock::time_point> RtuFramer::frameEnd() const
{
    if (!receiving())
        return std::nullopt;
    return m_lastByte + m_silence;
}

void RtuFramer::endFrame()
{
    if (receiving())
        closeFrame();
}

void RtuFramer::closeFrame()
{
    if (!m_overrun)
        m_ended.push_back(m_current);
    m_current.clear();
    m_overrun = false;
}
