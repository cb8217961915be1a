#pragma once

#include "reading.h"

#include <QPointF>

#include <array>
#include <span>
#include <vector>

// The readings over time for the trend, kept whole: a time (ms since the epoch) and lux,
// temperature and humidity as floats per measurement exchange, NaN for a value the exchange did
// not bring, so unanswered exchanges stay gaps. Past MaxReadings (more than a day of a 50 ms
// loop) the oldest tenth is let go at once, so memory stays bounded on a loop left running for days.
class TrendSeries
{
public:
    static constexpr int Channels = 3;
    static constexpr std::size_t MaxReadings = 2'000'000;

    void append(qint64 atMs, const std::array<float, Channels> &values);
    // Appends the reading an exchange makes; false for exchanges that make none.
    bool append(const lux::Exchange &exchange);
    void clear();

    std::size_t size() const { return m_times.size(); }
    bool empty() const { return m_times.empty(); }
    std::span<const qint64> times() const { return m_times; }
    std::span<const float> values(int channel) const { return m_values[std::size_t(channel)]; }

private:
    std::vector<qint64> m_times;
    std::array<std::vector<float>, Channels> m_values;
};

// The line of one channel between the times `from` and `to` as it can be drawn `columns` pixel
// columns wide: per column the smallest and the largest value, in the order they came (a
// single point where they are one), so no peak is lost however many readings share a column.
// The line breaks where a gap lies between the values of two columns; a gap between values of
// one column is narrower than a pixel and is not drawn. Columns without readings are bridged: a
// slow loop is not a gap. The reading just before `from` and just after `to` are kept so the
// line runs to both edges. times must be ascending; x of the points is the time in ms.
std::vector<std::vector<QPointF>> decimateTrend(std::span<const qint64> times, std::span<const float> values,
                                                qint64 from, qint64 to, int columns);

// The time span the trend shows: the last ten minutes and following new readings until the
// operator zooms or pans away from the end; back to the end it follows again.
class TrendRange
{
public:
    static constexpr qint64 DefaultSpanMs = 10 * 60 * 1000;
    static constexpr qint64 MinSpanMs = 1000;
    static constexpr qint64 MaxSpanMs = 7 * 24 * 3600 * 1000LL;

    qint64 from() const { return m_end - m_span; }
    qint64 to() const { return m_end; }
    qint64 span() const { return m_span; }
    bool following() const { return m_following; }

    // The newest reading's time: moves the window along while following.
    void setLatest(qint64 atMs);
    // factor < 1 zooms in; the time under `anchorMs` stays where it is, or, while following,
    // the newest reading stays at the right edge.
    void zoom(double factor, qint64 anchorMs);
    // Moves by deltaMs (negative: back in time); reaching the latest reading follows again.
    void pan(qint64 deltaMs);
    // The last ten minutes, following.
    void reset();

private:
    qint64 m_latest = 0;
    qint64 m_end = 0;
    qint64 m_span = DefaultSpanMs;
    bool m_following = true;
};
