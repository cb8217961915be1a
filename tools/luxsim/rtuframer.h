#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <optional>
#include <vector>

// Cuts the byte stream of a Modbus RTU line into frames the way a device on the bus does: by
// silence alone. Bytes that follow each other with less than the silence between them belong to
// one frame, whatever they contain, so two requests sent back to back are one (bad) frame. Pure:
// the caller says when the bytes arrived and what time it is.
class RtuFramer
{
public:
    using Clock = std::chrono::steady_clock;
    // The longest frame Modbus RTU allows; longer runs are noise and are dropped whole.
    static constexpr qsizetype kMaxFrame = 256;

    // 3.5 characters of 10 bits at the rate (9600 when rate is 0), but at least 2 ms: below
    // that the host's timers and scheduler are too coarse to tell a gap from a late read.
    static std::chrono::microseconds silenceAt(int rate);

    explicit RtuFramer(std::chrono::microseconds silence) : m_silence(silence) {}

    std::chrono::microseconds silence() const { return m_silence; }

    // Bytes that arrived at `at`. A silence before them ends the frame received so far.
    void feed(QByteArrayView bytes, Clock::time_point at);
    // The frames that had ended by `now`, oldest first.
    std::vector<QByteArray> takeFrames(Clock::time_point now);
    // When the frame being received ends if nothing more arrives.
    std::optional<Clock::time_point> frameEnd() const;
    // Ends the frame being received at once: the sender went away, nothing can follow it.
    void endFrame();

private:
    bool receiving() const { return !m_current.isEmpty() || m_overrun; }
    void closeFrame();

    std::chrono::microseconds m_silence;
    QByteArray m_current;
    bool m_overrun = false;
    Clock::time_point m_lastByte;
    std::vector<QByteArray> m_ended;
};
